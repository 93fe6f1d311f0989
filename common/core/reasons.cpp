// The table of reason texts: errno values by number, so that the English
// text is whatever the C library says for them, and the program's own
// reasons by their text.
#include "common/core/reasons.h"

#include <cerrno>
#include <cstring>

namespace {

struct errno_reason_t {
    int number;
    const char* chinese;
};

// The reasons a user meets opening a map, writing an export or reading a folder.
const errno_reason_t kErrnoReasons[] = {
    {ENOENT, "\xC3\xBB\xD3\xD0\xC4\xC7\xB8\xF6\xCE\xC4\xBC\xFE\xBB\xF2\xC4\xBF\xC2\xBC"},   // 没有那个文件或目录
    {EACCES, "\xC8\xA8\xCF\xDE\xB2\xBB\xB9\xBB"},                                           // 权限不够
    {EPERM, "\xB2\xBB\xD4\xCA\xD0\xED\xB5\xC4\xB2\xD9\xD7\xF7"},                            // 不允许的操作
    {EISDIR, "\xCA\xC7\xD2\xBB\xB8\xF6\xC4\xBF\xC2\xBC"},                                   // 是一个目录
    {ENOTDIR, "\xB2\xBB\xCA\xC7\xC4\xBF\xC2\xBC"},                                          // 不是目录
    {ENOSPC, "\xC9\xE8\xB1\xB8\xC9\xCF\xC3\xBB\xD3\xD0\xBF\xD5\xBC\xE4"},                   // 设备上没有空间
    {EDQUOT, "\xB3\xAC\xB3\xF6\xB4\xC5\xC5\xCC\xCF\xDE\xB6\xEE"},                           // 超出磁盘限额
    {EROFS, "\xD6\xBB\xB6\xC1\xCE\xC4\xBC\xFE\xCF\xB5\xCD\xB3"},                            // 只读文件系统
    {EFBIG, "\xCE\xC4\xBC\xFE\xB9\xFD\xB4\xF3"},                                            // 文件过大
    {EIO, "\xCA\xE4\xC8\xEB/\xCA\xE4\xB3\xF6\xB4\xED\xCE\xF3"},                             // 输入/输出错误
    {ENAMETOOLONG, "\xCE\xC4\xBC\xFE\xC3\xFB\xB9\xFD\xB3\xA4"},                             // 文件名过长
    {ELOOP, "\xB7\xFB\xBA\xC5\xC1\xB4\xBD\xD3\xB5\xC4\xB2\xE3\xCA\xFD\xB9\xFD\xB6\xE0"},   // 符号链接的层数过多
    {EMFILE, "\xB4\xF2\xBF\xAA\xB5\xC4\xCE\xC4\xBC\xFE\xB9\xFD\xB6\xE0"},                  // 打开的文件过多
    {ENFILE,
     "\xCF\xB5\xCD\xB3\xD6\xD0\xB4\xF2\xBF\xAA\xB5\xC4\xCE\xC4\xBC\xFE\xB9\xFD\xB6\xE0"},   // 系统中打开的文件过多
    {ENOMEM, "\xCE\xDE\xB7\xA8\xB7\xD6\xC5\xE4\xC4\xDA\xB4\xE6"},                           // 无法分配内存
    {EEXIST, "\xCE\xC4\xBC\xFE\xD2\xD1\xB4\xE6\xD4\xDA"},                                   // 文件已存在
    {ETXTBSY, "\xCE\xC4\xB1\xBE\xCE\xC4\xBC\xFE\xC3\xA6"},                                  // 文本文件忙
    {EBUSY, "\xC9\xE8\xB1\xB8\xBB\xF2\xD7\xCA\xD4\xB4\xC3\xA6"},                            // 设备或资源忙
    {ENXIO, "\xC3\xBB\xD3\xD0\xC4\xC7\xB8\xF6\xC9\xE8\xB1\xB8\xBB\xF2\xB5\xD8\xD6\xB7"},   // 没有那个设备或地址
    {ENODEV, "\xC3\xBB\xD3\xD0\xC4\xC7\xB8\xF6\xC9\xE8\xB1\xB8"},                          // 没有那个设备
    {EAGAIN, "\xD7\xCA\xD4\xB4\xD4\xDD\xCA\xB1\xB2\xBB\xBF\xC9\xD3\xC3"},                  // 资源暂时不可用
    {EINVAL, "\xCE\xDE\xD0\xA7\xB5\xC4\xB2\xCE\xCA\xFD"},                                  // 无效的参数
    {EOVERFLOW, "\xCE\xC4\xBC\xFE\xB9\xFD\xB4\xF3\xA3\xAC\xCE\xDE\xB7\xA8\xB6\xC1\xC8\xEB"},   // 文件过大，无法读入
    {ESTALE, "\xCE\xC4\xBC\xFE\xBE\xE4\xB1\xFA\xD2\xD1\xCA\xA7\xD0\xA7"},                      // 文件句柄已失效
};

struct own_reason_t {
    const char* english;
    const char* chinese;
};

// The reasons the program gives itself where the system gave none.
const own_reason_t kOwnReasons[] = {
    {"not a regular file", "\xB2\xBB\xCA\xC7\xC6\xD5\xCD\xA8\xCE\xC4\xBC\xFE"},   // 不是普通文件
    {"the file changed while it was read",
     "\xCE\xC4\xBC\xFE\xD4\xDA\xB6\xC1\xC8\xA1\xCA\xB1\xB1\xBB\xB8\xC4\xB6\xAF"},   // 文件在读取时被改动
    {"cancelled", "\xD2\xD1\xC8\xA1\xCF\xFB"},                                      // 已取消
    {"the name cannot be written in the system's code page",
     "\xB8\xC3\xC3\xFB\xB3\xC6\xCE\xDE\xB7\xA8\xD3\xC3\xCF\xB5\xCD\xB3\xB5\xC4\xB4\xFA\xC2\xEB\xD2\xB3\xB1\xED\xCA"
     "\xBE"},   // 该名称无法用系统的代码页表示
};

}   // namespace

const char* reason_text(const char* reason, bool english)
{
    if (!reason || english || !*reason)
        return reason ? reason : "";
    for (const errno_reason_t& r : kErrnoReasons)
        if (std::strcmp(std::strerror(r.number), reason) == 0)
            return r.chinese;
    for (const own_reason_t& r : kOwnReasons)
        if (std::strcmp(r.english, reason) == 0)
            return r.chinese;
    return reason;
}
