/*
 * Tests Thread and Mutex. A thread runs an entry function with one argument, reports state 1 while
 * running and 0 once finished, and exposes the entry's return value as its result. The entry here
 * blocks on a Gate that the test opens, so the running state can be seen before the thread ends.
 */
#include "core/Mutex.h"
#include "core/Thread.h"

#include "TestSupport.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace engine;

namespace {

// The entry function waits for the test to open this gate, so "still running" is certain.
struct Gate {
    std::atomic<bool> open{false};
    std::atomic<bool> returned{false};
};

std::intptr_t WaitAtGate(void* argument) {
    auto* gate = static_cast<Gate*>(argument);
    while (!gate->open) std::this_thread::yield();
    gate->returned = true;
    return 42;
}

void PollUntilFinished(Thread* thread) {
    while (thread->GetState() == 1) std::this_thread::yield();
}

}  // namespace

TEST(Thread, StateAndResultWhileRunningAndAfter) {
    Gate gate;
    Thread* thread = Thread::Create(WaitAtGate, &gate);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->GetClassName(), "Thread");
    EXPECT_EQ(thread->GetState(), 1);
    // Before the entry returns, the result reads 0.
    EXPECT_EQ(thread->GetResult(), 0);
    gate.open = true;
    PollUntilFinished(thread);
    EXPECT_TRUE(gate.returned);
    EXPECT_EQ(thread->GetResult(), 42);
    EXPECT_EQ(thread->Release(), 0);
}

TEST(Thread, WaitOnAFinishedThreadReturnsAtOnce) {
    Gate gate;
    gate.open = true;
    Thread* thread = Thread::Create(WaitAtGate, &gate);
    ASSERT_NE(thread, nullptr);
    thread->Wait();
    EXPECT_EQ(thread->GetState(), 0);
    thread->Wait();
    EXPECT_EQ(thread->GetState(), 0);
    EXPECT_EQ(thread->GetResult(), 42);
    thread->Release();
}

TEST(Thread, ReleasingARunningThreadWaitsForIt) {
    Gate gate;
    Thread* thread = Thread::Create(WaitAtGate, &gate);
    ASSERT_NE(thread, nullptr);
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gate.open = true;
    });
    // Release blocks until the entry returns, which happens only after the other thread opens the
    // gate 20 ms later, and then gives 0.
    EXPECT_EQ(thread->Release(), 0);
    EXPECT_TRUE(gate.returned);
    opener.join();
}

TEST(Mutex, ReentrantLockNeedsAsManyUnlocks) {
    Mutex* mutex = Mutex::Create();
    EXPECT_EQ(mutex->GetClassName(), "Mutex");
    mutex->Lock();
    mutex->Lock();
    mutex->Unlock();
    std::atomic<bool> got{false};
    std::thread other([&] {
        mutex->Lock();
        got = true;
        mutex->Unlock();
    });
    // Still held once: the other thread cannot have it, however long it tries.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(got);
    // This second unlock matches the second lock and frees the mutex for the other thread.
    mutex->Unlock();
    other.join();
    EXPECT_TRUE(got);
    mutex->Release();
}
