#include "core/Thread.h"

#include "core/Mutex.h"

#include <system_error>

namespace engine {

Thread* Thread::Create(Entry entry, void* argument) {
    auto* thread = new Thread;
    thread->mutex = Mutex::Create();
    thread->state = 1;
    thread->entry = entry;
    thread->argument = argument;
    try {
        thread->handle = std::thread(Body, thread);
    } catch (const std::system_error&) {
        thread->Release();
        return nullptr;
    }
    return thread;
}

Thread::~Thread() {
    Wait();
    mutex->Release();
}

void Thread::Body(Thread* thread) {
    // The result is stored before the state is cleared under the lock, so an owner that saw
    // state 0 also sees the result.
    thread->result = thread->entry(thread->argument);
    thread->mutex->Lock();
    thread->state = 0;
    thread->mutex->Unlock();
}

std::string Thread::GetClassName() { return "Thread"; }

void Thread::Wait() {
    if (!handle.joinable()) return;
    handle.join();
    mutex->Lock();
    state = 0;
    mutex->Unlock();
}

int Thread::GetState() {
    mutex->Lock();
    int answer = state;
    mutex->Unlock();
    return answer;
}

std::intptr_t Thread::GetResult() { return GetState() == 1 ? 0 : result; }

}  // namespace engine
