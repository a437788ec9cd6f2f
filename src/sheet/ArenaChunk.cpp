#include "sheet/ArenaChunk.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace {
constexpr size_t HugePageSize = size_t(2) << 20;

size_t RoundUp(size_t value, size_t unit)
{
    return (value + unit - 1) / unit * unit;
}
} // namespace

TArenaChunk::TArenaChunk(size_t bytes)
    : FSize(bytes)
{
    const auto pageSize = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const bool huge = bytes >= HugePageSize;
    FMappedSize = RoundUp(bytes, huge ? HugePageSize : pageSize);
    // Over-map by one huge page so that an aligned start can be cut out of the mapping.
    const size_t request = huge ? FMappedSize + HugePageSize : FMappedSize;
    void* base = ::mmap(nullptr, request, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        throw std::bad_alloc();
    auto* start = static_cast<char*>(base);
    if (huge) {
        const auto address = reinterpret_cast<uintptr_t>(base);
        const size_t head = RoundUp(address, HugePageSize) - address;
        if (head > 0)
            ::munmap(base, head);
        const size_t tail = request - head - FMappedSize;
        if (tail > 0)
            ::munmap(start + head + FMappedSize, tail);
        start += head;
        // Only advice: where the kernel has no huge pages to give, small pages serve as before.
        ::madvise(start, FMappedSize, MADV_HUGEPAGE);
    }
    FData = start;
}

void TArenaChunk::Populate()
{
    const auto pageSize = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    volatile char* data = FData;
    for (size_t offset = 0; offset < FMappedSize; offset += pageSize)
        data[offset] = 0;
}

TArenaChunk::~TArenaChunk()
{
    Release();
}

TArenaChunk::TArenaChunk(TArenaChunk&& other) noexcept
    : FData(std::exchange(other.FData, nullptr))
    , FSize(std::exchange(other.FSize, 0))
    , FMappedSize(std::exchange(other.FMappedSize, 0))
{
}

TArenaChunk& TArenaChunk::operator=(TArenaChunk&& other) noexcept
{
    if (this != &other) {
        Release();
        FData = std::exchange(other.FData, nullptr);
        FSize = std::exchange(other.FSize, 0);
        FMappedSize = std::exchange(other.FMappedSize, 0);
    }
    return *this;
}

void TArenaChunk::Release() noexcept
{
    if (FData != nullptr)
        ::munmap(FData, FMappedSize);
    FData = nullptr;
}
