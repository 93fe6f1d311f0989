// strmap_t: a string-keyed map of a key array, a parallel value array and a
// hash index. Keys keep their first-insertion order and are never removed
// singly; get() on a missing key appends it with an empty value.
// Small maps (the cells of a row) are searched linearly and build their
// index only past kLinearMax keys; the bucket count they report follows the
// same rules as if the index had always existed.
#pragma once
#include <cstring>

#include "common/core/array.h"
#include "common/core/hashindex.h"
#include "common/core/strkey.h"
#include "common/core/string.h"

template <typename V>
struct strmap_t {
    static const int kLinearMax = 8;

    array_t<keyentry_t*> _Keys;   // shared key texts (strkey pool), insertion order
    array_t<V> _Values;           // value i belongs to key i
    hashindex_t* _Index = nullptr;// built once the map holds more than kLinearMax keys
    int32_t _Buckets = 16;        // bucket count of the index (built or not)

    strmap_t() = default;
    strmap_t(const strmap_t& o) { copy_from(o); }
    strmap_t& operator=(const strmap_t& o)
    {
        if (this != &o)
            copy_from(o);
        return *this;
    }
    ~strmap_t()
    {
        drop_index();
        for (keyentry_t* k : _Keys)
            strkey_release(k);
    }

    int count() const { return _Keys.count(); }
    const string_t& key(int i) const { return _Keys[i]->text; }
    V& value(int i) { return _Values[i]; }
    const V& value(int i) const { return _Values[i]; }
    int bucket_count() const { return _Buckets; }

    // *probes (when given) grows by the keys compared on the way.
    int find(const char* key, int len, int64_t* probes = nullptr) const
    {
        int n = _Keys.count();
        if (n == 0)
            return -1;
        if (!_Index) {
            for (int i = 0; i < n; i++) {
                const string_t& k = _Keys[i]->text;
                if (k._Len == len && (len == 0 || (k._Ptr[0] == key[0] && std::memcmp(k._Ptr, key, len) == 0))) {
                    if (probes)
                        *probes += i + 1;
                    return i;
                }
            }
            if (probes)
                *probes += n;
            return -1;
        }
        return _Index->lookup(str_hash(key, len), [&](int32_t p) {
            const string_t& k = _Keys[p]->text;
            return k._Len == len && (len == 0 || (k._Ptr[0] == key[0] && std::memcmp(k._Ptr, key, len) == 0));
        }, probes);
    }
    int find(const char* key) const { return find(key ? key : "", key ? (int)std::strlen(key) : 0); }
    int find(const string_t& key) const { return find(key._Ptr, key._Len); }
    int find(const strkey_t& key) const
    {
        if (!_Index) {
            for (int i = 0; i < _Keys.count(); i++)
                if (_Keys[i] == key.entry)
                    return i;
            return -1;
        }
        return find(key.entry->text);
    }
    bool contains(const char* key) const { return find(key) >= 0; }
    bool contains(const string_t& key) const { return find(key) >= 0; }

    V& get(const char* key, int len)
    {
        int i = find(key, len);
        if (i >= 0)
            return _Values[i];
        return append_new(strkey_acquire(key, len));
    }
    V& get(const char* key) { return get(key ? key : "", key ? (int)std::strlen(key) : 0); }
    V& get(const string_t& key) { return get(key._Ptr, key._Len); }
    V& get(const strkey_t& key)
    {
        int i = find(key);
        if (i >= 0)
            return _Values[i];
        return append_new(strkey_acquire(key.entry));
    }
    V& operator[](const char* key) { return get(key); }

    // Appends a key that is not in the map yet, whose reference the caller
    // has already taken (strkey_acquire_many): lets worker threads fill rows
    // without touching the shared reference counts.
    V& append_acquired(keyentry_t* k) { return append_new(k); }

    // Rebuilds the index for at least `minimum` keys and raises both arrays'
    // capacity to at least that.
    void rehash(int minimum)
    {
        int n = _Keys.count();
        int m = n > minimum ? n : minimum;
        _Buckets = (int32_t)next_pow2((uint32_t)m + 1);
        if (minimum > _Keys.capacity())
            _Keys.set_capacity(minimum);
        if (minimum > _Values.capacity())
            _Values.set_capacity(minimum);
        if (n > kLinearMax)
            build_index();
        else
            drop_index();
    }

    void clear()
    {
        for (keyentry_t* k : _Keys)
            strkey_release(k);
        _Keys.clear();
        _Values.clear();
        drop_index();
        _Buckets = 16;
    }

    void copy_from(const strmap_t& o)
    {
        clear();
        rehash(o.count());
        for (int i = 0; i < o.count(); i++)
            append_new(strkey_acquire(o._Keys[i])) = o._Values[i];
    }

private:
    void drop_index()
    {
        if (_Index) {
            _Index->~hashindex_t();
            mem_free(_Index, ALLOC_SMALL);
            _Index = nullptr;
        }
    }

    void build_index()
    {
        if (!_Index)
            _Index = new (mem_alloc(sizeof(hashindex_t), ALLOC_SMALL)) hashindex_t;
        _Index->reset_buckets(_Buckets);
        for (int i = 0; i < _Keys.count(); i++)
            _Index->link(i, _Keys[i]->hash);
    }

    V& append_new(keyentry_t* k)
    {
        if (_Keys.count() == _Keys.capacity()) {
            int cap = _Keys.capacity() ? _Keys.capacity() * 2 : 4;
            _Keys.set_capacity(cap);
        }
        if (_Values.count() == _Values.capacity()) {
            int cap = _Values.capacity() ? _Values.capacity() * 2 : 4;
            _Values.set_capacity(cap);
        }
        _Keys.push_back(k);
        _Values.push_back(V());
        int n = _Keys.count();
        if (n == _Buckets) {
            _Buckets = (int32_t)next_pow2((uint32_t)n + 1);
            if (n > kLinearMax)
                build_index();
        } else if (n > kLinearMax) {
            if (!_Index)
                build_index();
            else
                _Index->link(n - 1, k->hash);
        }
        return _Values[n - 1];
    }
};
