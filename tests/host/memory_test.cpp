// Storage: every form of the global operator new takes its memory from the
// process heap and every form of delete gives it back there, so that memory
// asked for in one form by a library linked with the program (GoogleTest
// asks with std::nothrow) is released by the heap it came from.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "standin.h"

namespace {

// A block of at least 64 bytes, written whole, from one heap request made
// by `form`, at an address that is a multiple of `alignment`.
void ExpectFromTheHeap(void* memory, int requestsBefore, const char* form, std::size_t alignment)
{
    ASSERT_NE(memory, nullptr) << form;
    EXPECT_EQ(standin::AllocationCount(), requestsBefore + 1) << form << " did not take its memory from the heap";
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % alignment, 0u) << form << " gave " << memory;
    std::memset(memory, 0x5A, 64);
}

TEST(Memory, EveryFormOfNewTakesFromTheHeapAndItsDeleteGivesBack)
{
    const std::align_val_t wide{256};
    int before = 0;
    void* memory = nullptr;
    // Each form, then the delete that goes with it; the sanitizers see any
    // block released by an allocator other than its own.
    before = standin::AllocationCount(), memory = ::operator new(64);
    ExpectFromTheHeap(memory, before, "new", __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    ::operator delete(memory);
    before = standin::AllocationCount(), memory = ::operator new[](64);
    ExpectFromTheHeap(memory, before, "new[]", __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    ::operator delete[](memory, 64);
    before = standin::AllocationCount(), memory = ::operator new(64, std::nothrow);
    ExpectFromTheHeap(memory, before, "new(nothrow)", __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    ::operator delete(memory, std::nothrow);
    before = standin::AllocationCount(), memory = ::operator new[](64, std::nothrow);
    ExpectFromTheHeap(memory, before, "new[](nothrow)", __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    ::operator delete[](memory);
    before = standin::AllocationCount(), memory = ::operator new(64, wide);
    ExpectFromTheHeap(memory, before, "new(align)", 256);
    ::operator delete(memory, 64, wide);
    before = standin::AllocationCount(), memory = ::operator new[](64, wide);
    ExpectFromTheHeap(memory, before, "new[](align)", 256);
    ::operator delete[](memory, wide);
    before = standin::AllocationCount(), memory = ::operator new(64, wide, std::nothrow);
    ExpectFromTheHeap(memory, before, "new(align, nothrow)", 256);
    ::operator delete(memory, wide, std::nothrow);
    before = standin::AllocationCount(), memory = ::operator new[](64, wide, std::nothrow);
    ExpectFromTheHeap(memory, before, "new[](align, nothrow)", 256);
    ::operator delete[](memory, 64, wide);
}

// When the heap has no more to give, the plain forms throw std::bad_alloc
// and the nothrow forms give a null pointer.
TEST(Memory, AFailedRequestThrowsOrGivesNullByItsForm)
{
    const std::align_val_t wide{64};
    standin::FailAllocation(1);
    EXPECT_THROW(static_cast<void>(::operator new(16)), std::bad_alloc);
    standin::FailAllocation(1);
    EXPECT_THROW(static_cast<void>(::operator new[](16, wide)), std::bad_alloc);
    standin::FailAllocation(1);
    EXPECT_EQ(::operator new(16, std::nothrow), nullptr);
    standin::FailAllocation(1);
    EXPECT_EQ(::operator new[](16, wide, std::nothrow), nullptr);
    standin::FailAllocation(0);
    // A size that cannot be had with its alignment's room is no request.
    const int before = standin::AllocationCount();
    volatile std::size_t huge = SIZE_MAX - 8;
    EXPECT_EQ(::operator new(huge, wide, std::nothrow), nullptr);
    EXPECT_EQ(standin::AllocationCount(), before);
}

}  // namespace
