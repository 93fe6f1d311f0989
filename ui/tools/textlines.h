// The editor's line rule: read_line's, except that the breaks read_line
// leaves in front of a file's last line end the line before it.
#pragma once
#include <cstdint>

// The next line of data[pos, size); false at the end.
bool next_text_line(const char* data, int64_t size, int64_t& pos, const char*& line, int64_t& len);
