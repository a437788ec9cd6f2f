/*
 * Maps private anonymous memory for one chunk, rounded up to whole pages, and unmaps it on
 * destruction. Moves hand the mapping over and leave the source empty, so only one object ever
 * unmaps a given mapping.
 */
#include "sheet/ArenaChunk.h"

#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace {
size_t RoundUp(size_t value, size_t unit)
{
    return (value + unit - 1) / unit * unit;
}
} // namespace

TArenaChunk::TArenaChunk(size_t bytes)
    : FMappedSize(RoundUp(bytes, static_cast<size_t>(::sysconf(_SC_PAGESIZE))))
{
    void* base = ::mmap(nullptr, FMappedSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        throw std::bad_alloc();
    FData = static_cast<char*>(base);
}

void TArenaChunk::Populate()
{
    const auto pageSize = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    // volatile keeps the compiler from dropping writes whose values are never read.
    volatile char* data = FData;
    // One write per page is enough for the kernel to provide that whole page.
    for (size_t offset = 0; offset < FMappedSize; offset += pageSize)
        data[offset] = 0;
}

TArenaChunk::~TArenaChunk()
{
    Release();
}

TArenaChunk::TArenaChunk(TArenaChunk&& other) noexcept
    : FData(std::exchange(other.FData, nullptr))
    , FMappedSize(std::exchange(other.FMappedSize, 0))
{
}

TArenaChunk& TArenaChunk::operator=(TArenaChunk&& other) noexcept
{
    if (this != &other) {
        Release();
        FData = std::exchange(other.FData, nullptr);
        FMappedSize = std::exchange(other.FMappedSize, 0);
    }
    return *this;
}

void TArenaChunk::Release() noexcept
{
    if (FData != nullptr)
        ::munmap(FData, FMappedSize);
    // Clearing the pointer makes a second Release, such as the destructor after a move-assignment,
    // do nothing.
    FData = nullptr;
}
