// array_t: element storage, count and capacity; the capacity doubles from 16.
// Holds string_t values in place or plain values (integers, pointers).
// An array of pointers owns nothing unless its owner says so.
#pragma once
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "common/core/alloc.h"

template <typename T>
struct array_t {
    T* _Data = nullptr;     // element storage (category 1); null while capacity is 0
    int32_t _Count = 0;     // live elements
    int32_t _Capacity = 0;  // elements the storage holds

    array_t() = default;
    array_t(const array_t&) = delete;
    array_t& operator=(const array_t&) = delete;
    array_t(array_t&& o) noexcept : _Data(o._Data), _Count(o._Count), _Capacity(o._Capacity)
    {
        o._Data = nullptr;
        o._Count = o._Capacity = 0;
    }
    ~array_t() { clear(); }

    int count() const { return _Count; }
    int capacity() const { return _Capacity; }
    bool empty() const { return _Count == 0; }
    T& operator[](int i) { return _Data[i]; }
    const T& operator[](int i) const { return _Data[i]; }
    T* begin() { return _Data; }
    T* end() { return _Data + _Count; }
    const T* begin() const { return _Data; }
    const T* end() const { return _Data + _Count; }
    T& back() { return _Data[_Count - 1]; }

    void push_back(const T& value)
    {
        if (_Count == _Capacity) {
            // The value may live in our own storage; copy it before moving house.
            T copy(value);
            set_capacity(_Capacity ? _Capacity * 2 : 16);
            new (&_Data[_Count]) T(copy);
        } else {
            new (&_Data[_Count]) T(value);
        }
        _Count++;
    }

    // Count becomes n; new string elements are empty, new plain elements are
    // zero (callers write them before reading).
    void resize(int n)
    {
        if (n < 0)
            n = 0;
        if (n > _Capacity)
            set_capacity(n);
        for (int i = n; i < _Count; i++)
            _Data[i].~T();
        for (int i = _Count; i < n; i++)
            new (&_Data[i]) T();
        _Count = n;
    }

    // New storage for exactly n elements; the first min(count, n) carry over.
    void set_capacity(int n)
    {
        if (n < 0)
            n = 0;
        T* fresh = n ? (T*)mem_alloc(sizeof(T) * (size_t)n, ALLOC_ARRAY) : nullptr;
        int keep = _Count < n ? _Count : n;
        if (std::is_trivially_copyable<T>::value) {
            if (keep > 0 && fresh && _Data)
                std::memcpy((void*)fresh, (const void*)_Data, sizeof(T) * (size_t)keep);
        } else {
            for (int i = 0; i < keep; i++) {
                new (&fresh[i]) T(_Data[i]);
                _Data[i].~T();
            }
            for (int i = keep; i < _Count; i++)
                _Data[i].~T();
        }
        mem_free(_Data, ALLOC_ARRAY);
        _Data = fresh;
        _Count = keep;
        _Capacity = n;
    }

    int find(const T& value) const
    {
        for (int i = 0; i < _Count; i++)
            if (_Data[i] == value)
                return i;
        return -1;
    }

    // Removes the element at i; later elements move down by one.
    void remove_at(int i)
    {
        if (i < 0 || i >= _Count)
            return;
        _Data[i].~T();
        if (std::is_trivially_copyable<T>::value) {
            std::memmove((void*)&_Data[i], (const void*)&_Data[i + 1], sizeof(T) * (size_t)(_Count - i - 1));
        } else {
            for (int k = i; k + 1 < _Count; k++) {
                new (&_Data[k]) T(_Data[k + 1]);
                _Data[k + 1].~T();
            }
        }
        _Count--;
    }

    void pop_back()
    {
        if (_Count > 0)
            _Data[--_Count].~T();
    }

    void clear()
    {
        for (int i = 0; i < _Count; i++)
            _Data[i].~T();
        mem_free(_Data, ALLOC_ARRAY);
        _Data = nullptr;
        _Count = _Capacity = 0;
    }

    void swap(array_t& o)
    {
        T* d = _Data;
        _Data = o._Data;
        o._Data = d;
        int32_t t = _Count;
        _Count = o._Count;
        o._Count = t;
        t = _Capacity;
        _Capacity = o._Capacity;
        o._Capacity = t;
    }
};
