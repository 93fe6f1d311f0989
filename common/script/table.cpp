// Column storage of table_t: row and column growth, the text blocks, the
// writers that fill stretches of rows side by side, ranking, record rows.
#include "common/script/table.h"

#include <climits>
#include <cstring>
#include <utility>

#include "common/core/hashindex.h"
#include "common/core/strkey.h"
#include "common/core/workers.h"

namespace {

// The text every new cell holds: length 0, then the terminator.
alignas(4) const char kEmptyCell[8] = {0, 0, 0, 0, 0, 0, 0, 0};
// Points past the four zero length bytes, so table_text_length reads 0 here just as it reads the
// length before a stored text.
const char* const kEmpty = kEmptyCell + 4;

// Bytes a stored text takes: its length, its characters, the terminator,
// and a pad byte when needed, so that the next text starts at an even offset.
int64_t stored_size(int len) { return (4 + (int64_t)len + 1 + 1) & ~(int64_t)1; }

void write_text(char* at, const char* bytes, int len)
{
    // The length goes in through memcpy because texts start at even offsets, which need not be
    // multiples of four.
    int32_t n = len;
    std::memcpy(at, &n, 4);
    if (len > 0)
        std::memcpy(at + 4, bytes, (size_t)len);
    at[4 + len] = 0;
}

// Pool blocks start small, so that a table of a few rows stays small, and
// double up to a size where the tail that a full block leaves unused is
// a few percent of it.
const int64_t kFirstPool = 64 << 10;
const int64_t kLargestPool = 8 << 20;

}   // namespace

// ---- the texts writers share ----

// Sharded so that writers on many threads seldom wait for one another; each
// shard is open addressing over the texts' hashes.
struct table_shared_t {
    static const int kShards = 64;
    struct entry_t {
        const char* text;   // stored in the table; null for an empty slot
        uint32_t hash, ref;
    };
    struct shard_t {
        std::mutex lock;
        entry_t* slots = nullptr;
        uint32_t size = 0, count = 0;
    };
    shard_t shards[kShards];

    // Frees the slot arrays alone; the texts they point to lie in the table's blocks.
    ~table_shared_t()
    {
        for (shard_t& s : shards)
            mem_free(s.slots, ALLOC_HASH);
    }
    // The top six bits of the hash pick one of the 64 shards, while the slot inside a shard comes
    // from the low bits, so texts that share a shard still spread over its slots.
    static shard_t& shard_of(table_shared_t& x, uint32_t hash) { return x.shards[hash >> 26]; }

    // The reference of the text, or 0.
    uint32_t find(const char* bytes, int len, uint32_t hash)
    {
        shard_t& s = shard_of(*this, hash);
        std::lock_guard<std::mutex> hold(s.lock);
        // A shard without slots has no valid mask: size - 1 would wrap around and the probe would
        // read through a null array.
        if (!s.size)
            return 0;
        // The probe ends because add() keeps at least half of the slots empty. A result of 0 can
        // mean "absent" since empty texts are not put here and span 0 is reserved for the empty
        // text, so a stored text's reference is not 0.
        for (uint32_t h = hash & (s.size - 1);; h = (h + 1) & (s.size - 1)) {
            const entry_t& e = s.slots[h];
            if (!e.text)
                return 0;
            if (e.hash == hash && table_text_length(e.text) == len && std::memcmp(e.text, bytes, (size_t)len) == 0)
                return e.ref;
        }
    }

    // Adds a stored text; when another writer added the same one meanwhile,
    // its reference instead.
    uint32_t add(const char* text, uint32_t hash, uint32_t ref)
    {
        shard_t& s = shard_of(*this, hash);
        std::lock_guard<std::mutex> hold(s.lock);
        // Grows before a shard is more than half full: 256 slots take 128 texts, and the 129th
        // doubles them to 512.
        if ((s.count + 1) * 2 > s.size)
            grow(s);
        const int len = table_text_length(text);
        uint32_t h = hash & (s.size - 1);
        // The search is repeated because find() released the lock before the caller copied its
        // text, and another writer may have added the same one since. The caller must use the
        // returned reference, which may not be the one it passed in; its own copy then stays in
        // the block unreferenced.
        for (; s.slots[h].text; h = (h + 1) & (s.size - 1)) {
            const entry_t& e = s.slots[h];
            if (e.hash == hash && table_text_length(e.text) == len && std::memcmp(e.text, text, (size_t)len) == 0)
                return e.ref;
        }
        s.slots[h] = entry_t{text, hash, ref};
        s.count++;
        return ref;
    }

    // Called with the shard's lock held. The entries are already distinct, so they are placed by
    // their kept hash without comparing texts, and the references stay as they were.
    static void grow(shard_t& s)
    {
        const uint32_t size = s.size ? s.size * 2 : 256;
        entry_t* fresh = (entry_t*)mem_alloc(sizeof(entry_t) * size, ALLOC_HASH);
        std::memset((void*)fresh, 0, sizeof(entry_t) * size);
        for (uint32_t i = 0; i < s.size; i++) {
            if (!s.slots[i].text)
                continue;
            uint32_t h = s.slots[i].hash & (size - 1);
            while (fresh[h].text)
                h = (h + 1) & (size - 1);
            fresh[h] = s.slots[i];
        }
        mem_free(s.slots, ALLOC_HASH);
        s.slots = fresh;
        s.size = size;
    }
};

// ---- the table ----

table_t::~table_t() { clear(); }

// Cells, spans, blocks and the shared index refer to one another, so they all go together.
// Afterwards the table can be filled again: the next added column, row or block puts span 0 back
// first.
void table_t::clear()
{
    for (uint32_t* c : columns)
        mem_free(c, ALLOC_ARRAY);
    columns.clear();
    names.clear();
    for (char* b : blocks)
        mem_free_pages(b);
    blocks.clear();
    spans.clear();
    delete shared;
    shared = nullptr;
    flags.clear();
    rows = capacity = 0;
    pool = nullptr;
    pool_used = pool_size = 0;
    pool_span = 0;
}

namespace {
template <typename T>
void swap_arrays(array_t<T>& a, array_t<T>& b)
{
    std::swap(a._Data, b._Data);
    std::swap(a._Count, b._Count);
    std::swap(a._Capacity, b._Capacity);
}

// Span 0 is the empty text, which every new cell references.
void ensure_empty_span(table_t& t)
{
    if (t.spans.count() == 0)
        t.spans.push_back(kEmpty);
}
}   // namespace

// References mean something only together with their own spans, so the spans, blocks, pool and
// shared index move along with the columns. Each table keeps its own blocks_lock.
void table_t::swap(table_t& other)
{
    swap_arrays(names, other.names);
    swap_arrays(columns, other.columns);
    swap_arrays(flags, other.flags);
    swap_arrays(blocks, other.blocks);
    swap_arrays(spans, other.spans);
    std::swap(rows, other.rows);
    std::swap(capacity, other.capacity);
    std::swap(pool, other.pool);
    std::swap(pool_used, other.pool_used);
    std::swap(pool_size, other.pool_size);
    std::swap(pool_span, other.pool_span);
    std::swap(shared, other.shared);
}

// A null name is looked up as the empty name; of equal names the first column wins.
int table_t::column(const char* name) const
{
    for (int i = 0; i < names.count(); i++)
        if (names[i].equals(name ? name : ""))
            return i;
    return -1;
}

int table_t::add_column(const char* name)
{
    int at = column(name);
    if (at >= 0)
        return at;
    ensure_empty_span(*this);
    // Without capacity the column holds a null array until add_rows allocates one. With capacity,
    // just the cells of existing rows are cleared here, and add_rows clears the others when their
    // rows come into use.
    uint32_t* cells = capacity ? (uint32_t*)mem_alloc(sizeof(uint32_t) * (size_t)capacity, ALLOC_ARRAY) : nullptr;
    if (rows > 0)
        std::memset(cells, 0, sizeof(uint32_t) * (size_t)rows);
    names.push_back(string_t(name ? name : ""));
    columns.push_back(cells);
    return names.count() - 1;
}

int table_t::add_rows(int n)
{
    int first = rows;
    if (n <= 0)
        return first;
    ensure_empty_span(*this);
    if (rows + n > capacity) {
        // Capacity doubles unless the request needs more: from 1000 full rows, adding 10 gives
        // 2000, while adding 5000 gives 6000. All columns grow to the same capacity, which the
        // single field relies on.
        int64_t want = (int64_t)capacity * 2 > rows + n ? (int64_t)capacity * 2 : (int64_t)rows + n;
        int cap = want > INT32_MAX ? INT32_MAX : (int)want;
        for (uint32_t*& c : columns) {
            uint32_t* fresh = (uint32_t*)mem_alloc(sizeof(uint32_t) * (size_t)cap, ALLOC_ARRAY);
            if (rows > 0)
                std::memcpy(fresh, c, sizeof(uint32_t) * (size_t)rows);
            mem_free(c, ALLOC_ARRAY);
            c = fresh;
        }
        capacity = cap;
        flags.set_capacity(cap);
    }
    // Needed even when nothing was reallocated: rows dropped earlier by drop_rows_from leave their
    // old references in the arrays.
    for (uint32_t* c : columns)
        std::memset(c + rows, 0, sizeof(uint32_t) * (size_t)n);
    flags.resize(rows + n);
    for (int i = rows; i < rows + n; i++)
        flags[i] = 0;
    rows += n;
    return first;
}

// Lowers the row count and keeps the capacity, so rows added later reuse the same cells. A first
// row outside the table changes nothing.
void table_t::drop_rows_from(int first)
{
    if (first < 0 || first >= rows)
        return;
    rows = first;
    flags.resize(first);
}

namespace {
// Registers a block of `bytes` as the next spans; returns the first one's
// number. Called under the blocks lock.
uint32_t add_block(table_t& t, char* block, int64_t bytes)
{
    ensure_empty_span(t);
    // Rounds up to whole spans: a 64 KB block takes one, an 8 MB block eight. The numbers are
    // consecutive, which lets table_ref step from one span to the next by adding.
    const int64_t count = (bytes + kTableSpanBytes - 1) / kTableSpanBytes;
    if (t.spans.count() + count > kTableMaxSpans)
        mem_out_of_memory((size_t)bytes);   // past 8 GB of text: no reference can name it
    const uint32_t first = (uint32_t)t.spans.count();
    for (int64_t i = 0; i < (count ? count : 1); i++)
        t.spans.push_back(block + i * kTableSpanBytes);
    t.blocks.push_back(block);
    return first;
}
}   // namespace

table_t::room_t table_t::take_room(int64_t bytes)
{
    std::lock_guard<std::mutex> hold(blocks_lock);
    if (bytes > kLargestPool / 4) {
        // A block of its own; the pool stays for the small ones.
        char* own = (char*)mem_alloc_pages((size_t)bytes);
        return room_t{own, add_block(*this, own, bytes), 0};
    }
    // The block being left is still owned through blocks, so its texts stay valid; just its unused
    // tail is given up.
    if (!pool || pool_used + bytes > pool_size) {
        // Sizes run from 64 KB by doubling to 8 MB. A first request of 1.5 MB doubles up to 2 MB.
        // The cap cannot make the block too small, since larger requests than 2 MB were served
        // above.
        int64_t size = pool_size ? pool_size * 2 : kFirstPool;
        while (size < bytes)
            size *= 2;
        if (size > kLargestPool)
            size = kLargestPool;
        pool = (char*)mem_alloc_pages((size_t)size);
        pool_size = size;
        pool_used = 0;
        pool_span = add_block(*this, pool, size);
    }
    // With 1.5 MB of the pool used, the room starts in the pool's second span at offset 512 KB. A
    // room may run across a span border, so references into it must be made by table_ref.
    room_t room{pool + pool_used, pool_span + (uint32_t)(pool_used / kTableSpanBytes), pool_used % kTableSpanBytes};
    pool_used += bytes;
    return room;
}

// A cell outside the table is ignored. Setting a cell again only replaces its reference; the
// former text keeps its place in the block.
void table_t::set_cell(int row, int col, const char* bytes, int len)
{
    if (row < 0 || row >= rows || col < 0 || col >= columns.count())
        return;
    if (len <= 0) {
        columns[col][row] = 0;
        return;
    }
    room_t room = take_room(stored_size(len));
    write_text(room.p, bytes, len);
    // The 4 skips the length, as a reference names the first character.
    columns[col][row] = table_ref(room, 4);
}

// ---- writers ----

table_writer_t::table_writer_t(table_t& table) : table_(table) {}

// Finishes what is still pending, so the table must outlive the writer.
table_writer_t::~table_writer_t()
{
    finish();
    mem_free(scratch_.p, ALLOC_ARRAY);
    mem_free(shared_scratch_.p, ALLOC_ARRAY);
    mem_free(shared_, ALLOC_ARRAY);
}

// Returns an offset and not a pointer, because the buffer moves when it grows.
uint32_t table_writer_t::store(buffer_t& into, const char* bytes, int len)
{
    int64_t need = stored_size(len);
    if (into.used + need > into.size) {
        int64_t size = into.size ? into.size : 64 << 10;
        while (size < into.used + need)
            size *= 2;
        char* fresh = (char*)mem_alloc((size_t)size, ALLOC_ARRAY);
        if (into.used > 0)
            std::memcpy(fresh, into.p, (size_t)into.used);
        mem_free(into.p, ALLOC_ARRAY);
        into.p = fresh;
        into.size = size;
    }
    write_text(into.p + into.used, bytes, len);
    // Storing "abc" and then "de" takes 8 bytes each and returns 4 and 12.
    uint32_t offset = (uint32_t)(into.used + 4);   // even: every stored size is
    into.used += need;
    return offset;
}

// Unlike set_cell, this does not check the row and column: both must exist already. A non-empty
// text reaches its cell at finish().
void table_writer_t::set(int row, int col, const char* bytes, int len)
{
    if (len <= 0) {
        table_.columns[col][row] = 0;
        return;
    }
    pending_.push_back(pending_t{row, col, store(scratch_, bytes, len)});
}

// Slots hold index + 1 in locals_, so the hash comes from there and no text is compared again.
void table_writer_t::grow_shared()
{
    int32_t size = shared_size_ ? shared_size_ * 2 : 1024;
    uint32_t* fresh = (uint32_t*)mem_alloc(sizeof(uint32_t) * (size_t)size, ALLOC_ARRAY);
    std::memset(fresh, 0, sizeof(uint32_t) * (size_t)size);
    for (int32_t i = 0; i < shared_size_; i++) {
        uint32_t e = shared_[i];
        if (!e)
            continue;
        uint32_t h = locals_[(int)e - 1].hash & (uint32_t)(size - 1);
        while (fresh[h])
            h = (h + 1) & (uint32_t)(size - 1);
        fresh[h] = e;
    }
    mem_free(shared_, ALLOC_ARRAY);
    shared_ = fresh;
    shared_size_ = size;
}

void table_writer_t::set_shared(int row, int col, const char* bytes, int len)
{
    if (len <= 0) {
        table_.columns[col][row] = 0;
        return;
    }
    // The same half-full rule as in the table's index: 1024 slots hold 512 distinct texts, and the
    // 513th doubles them. It also guarantees the empty slot that ends the probe below.
    if ((locals_.count() + 1) * 2 > shared_size_)
        grow_shared();
    const uint32_t mask = (uint32_t)(shared_size_ - 1);
    const uint32_t hash = str_hash(bytes, len);
    uint32_t h = hash & mask;
    while (uint32_t e = shared_[h]) {
        const local_t& l = locals_[(int)e - 1];
        const char* t = shared_scratch_.p + l.offset;
        if (l.hash == hash && table_text_length(t) == len && std::memcmp(t, bytes, (size_t)len) == 0) {
            // The top bit tells finish() that the rest is an index in locals_ and not a scratch
            // offset.
            pending_.push_back(pending_t{row, col, kShared | (e - 1)});
            return;
        }
        h = (h + 1) & mask;
    }
    locals_.push_back(local_t{store(shared_scratch_, bytes, len), hash, 0});
    // The count after the push is the new text's index + 1, so the first text is entered as 1 and
    // 0 keeps meaning an empty slot.
    shared_[h] = (uint32_t)locals_.count();
    pending_.push_back(pending_t{row, col, kShared | (uint32_t)(locals_.count() - 1)});
}

// Each shared text of this writer gets the table's reference: the one
// stored before, or a copy made now.
void table_writer_t::finish_shared()
{
    {
        // The lock must be released before take_room below, which takes the same non-recursive
        // mutex. Holding it here keeps two writers from each making an index.
        std::lock_guard<std::mutex> hold(table_.blocks_lock);
        if (!table_.shared)
            table_.shared = new table_shared_t;
    }
    table_shared_t& index = *table_.shared;
    // Adding up the sizes first lets all new texts share one room, taken with a single lock of the
    // table.
    int64_t missing = 0;
    for (local_t& l : locals_) {
        const char* t = shared_scratch_.p + l.offset;
        l.ref = index.find(t, table_text_length(t), l.hash);
        if (!l.ref)
            missing += stored_size(table_text_length(t));
    }
    if (!missing)
        return;
    table_t::room_t room = table_.take_room(missing);
    int64_t at = 0;
    for (local_t& l : locals_) {
        if (l.ref)
            continue;
        const char* t = shared_scratch_.p + l.offset;
        const int64_t size = stored_size(table_text_length(t));
        // Starting four bytes before the text copies its length, terminator and pad along with it.
        std::memcpy(room.p + at, t - 4, (size_t)size);
        // The copy must be complete before this call, since other writers can read the text as
        // soon as it is in the index.
        l.ref = index.add(room.p + at + 4, l.hash, table_ref(room, at + 4));
        at += size;
    }
}

void table_writer_t::finish()
{
    // Comes first because the loop over the pending cells reads the references it fills in.
    if (locals_.count() > 0)
        finish_shared();
    table_t::room_t room{nullptr, 0, 0};
    if (scratch_.used > 0) {
        // The whole scratch buffer moves in one copy, so a text's offset in scratch is also its
        // offset in the room.
        room = table_.take_room(scratch_.used);
        std::memcpy(room.p, scratch_.p, (size_t)scratch_.used);
    }
    for (const pending_t& p : pending_)
        table_.columns[p.col][p.row] =
            p.offset & kShared ? locals_[(int)(p.offset & ~kShared)].ref : table_ref(room, p.offset);
    // The buffers keep their memory for the next round. The slots have to be cleared along with
    // locals_, or they would point at texts that are gone. A second finish() finds nothing
    // pending.
    scratch_.used = shared_scratch_.used = 0;
    pending_.resize(0);
    if (locals_.count() > 0)
        std::memset(shared_, 0, sizeof(uint32_t) * (size_t)shared_size_);
    locals_.resize(0);
}

// ---- reading ----

void table_rank_by_column(const table_t& table, int col, array_t<int32_t>& permutation)
{
    // Emptied before the check, so a column that does not exist or a table without rows gives an
    // empty permutation.
    permutation.resize(0);
    if (col < 0 || col >= table.column_count() || table.rows == 0)
        return;
    array_t<byteview_t> views;
    views.resize(table.rows);
    for (int i = 0; i < table.rows; i++)
        views[i] = table.cell(i, col);
    rank_views(views.begin(), table.rows, permutation);
}

// Listed rows outside the table are skipped, and a row listed twice gives two records. The new
// records follow the children that parent already has.
void table_rows(const table_t& table, xmlnode_t* parent, const array_t<int32_t>* order)
{
    const int n = order ? order->count() : table.rows;
    if (!parent || n == 0)
        return;
    const int cols = table.column_count();
    int valid = 0;
    for (int k = 0; k < n; k++) {
        const int r = order ? (*order)[k] : k;
        valid += r >= 0 && r < table.rows;
    }
    // The key pool is not thread-safe: the records' key references are
    // taken here, all at once, and the records are made side by side.
    array_t<keyentry_t*> keys;
    // Each key gets one reference for every record to come, plus the one from strkey_acquire that
    // is held while the workers run.
    for (int c = 0; c < cols; c++) {
        keys.push_back(strkey_acquire(table.names[c].c_str(), table.names[c].length()));
        strkey_acquire_many(keys[c], valid);
    }
    const int first = parent->children.count();
    // Resized before the workers start, so the array does not move and each of them writes to its
    // own slots.
    parent->children.resize(first + valid);
    xmlnode_t** slots = parent->children.begin() + first;
    array_t<int32_t> from;   // the table row of each new record
    from.resize(valid);
    // Leaves out the invalid rows beforehand, so that record i always belongs in slot i: for ten
    // rows and the order 5, -1, 2 it holds 5, 2.
    for (int k = 0, at = 0; k < n; k++) {
        const int r = order ? (*order)[k] : k;
        if (r >= 0 && r < table.rows)
            from[at++] = r;
    }
    const int kBlock = 4096;   // records a worker makes before it takes the next block
    // 10,000 records make three blocks, the last one running from 8192 to 9999.
    run_tasks((valid + kBlock - 1) / kBlock, worker_count(0), [&](int b) {
        const int end = (b + 1) * kBlock < valid ? (b + 1) * kBlock : valid;
        for (int i = b * kBlock; i < end; i++) {
            const int r = from[i];
            xmlnode_t* row = new xmlnode_t("", nullptr);
            row->flags = table.flags[r];
            row->attrs.rehash(cols);
            for (int c = 0; c < cols; c++) {
                byteview_t v = table.cell(r, c);
                row->attrs.append_acquired(keys[c]).assign(v.p, v.len);
            }
            slots[i] = row;
        }
    });
    // Gives back the reference held here; those taken for the records stay with them.
    for (keyentry_t* k : keys)
        strkey_release(k);
}
