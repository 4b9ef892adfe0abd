#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

#if JUCE_INTEL && JUCE_USE_SSE_INTRINSICS
 #include <xmmintrin.h>
#endif

/** Denormals flushed to zero (and read as zero) while the object lives, the caller's mode
    restored after: what juce::ScopedNoDenormals does, inline. The audio path enters it
    every block, and the library's version calls two functions that live far from the rest
    of a block's code (one more code page to fetch after a host's system call). */
class ScopedFlushDenormals
{
public:
#if JUCE_INTEL && JUCE_USE_SSE_INTRINSICS
    ScopedFlushDenormals() noexcept : saved (_mm_getcsr()) { _mm_setcsr (saved | flushAndReadAsZero); }
    ~ScopedFlushDenormals() noexcept { _mm_setcsr (saved); }

private:
    static constexpr unsigned int flushAndReadAsZero = 0x8040; // FTZ | DAZ
    unsigned int saved;
#elif JUCE_ARM && JUCE_64BIT && ! defined(_MSC_VER)
    ScopedFlushDenormals() noexcept
    {
        asm volatile ("mrs %0, fpcr" : "=r"(saved));
        const std::uint64_t flushing = saved | flushToZero;
        asm volatile ("msr fpcr, %0" : : "r"(flushing));
    }

    ~ScopedFlushDenormals() noexcept { asm volatile ("msr fpcr, %0" : : "r"(saved)); }

private:
    static constexpr std::uint64_t flushToZero = std::uint64_t { 1 } << 24; // FZ
    std::uint64_t saved = 0;
#else
private:
    juce::ScopedNoDenormals fallback;
#endif

    JUCE_DECLARE_NON_COPYABLE (ScopedFlushDenormals)
};
