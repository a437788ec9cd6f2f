#pragma once

// One chunk of the cell store's arena: a block of anonymous memory that never moves. Populate
// lets another thread pay for the kernel's providing and zeroing of the pages before the chunk is
// filled. (Transparent huge pages were tried: where the kernel compacts memory to find them,
// touching a gigabyte took several times longer than with small pages.)

#include <cstddef>

class TArenaChunk
{
public:
    // Raises std::bad_alloc when the memory cannot be mapped.
    explicit TArenaChunk(size_t bytes);
    ~TArenaChunk();
    TArenaChunk(TArenaChunk&& other) noexcept;
    TArenaChunk& operator=(TArenaChunk&& other) noexcept;
    TArenaChunk(const TArenaChunk&) = delete;
    TArenaChunk& operator=(const TArenaChunk&) = delete;

    // Writes to every page, so that the kernel provides (and zeroes) the memory now, on the
    // calling thread, instead of on the first write of whoever fills the chunk.
    void Populate();

    char* Data() const { return FData; }

private:
    void Release() noexcept;

    char* FData = nullptr;
    size_t FMappedSize = 0; // bytes mapped at FData
};
