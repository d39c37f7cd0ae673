#include "core/BankStream.h"

#include "core/Bank.h"
#include "core/Debug.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace engine {

BankStream* BankStream::Create(Bank* bank, bool ownsbank) {
    if (!bank) Debug::Error("Bankstream has no bank.");
    return new BankStream(bank, ownsbank);
}

BankStream::BankStream(Bank* bank, bool ownsbank) : bank(bank), ownsbank(ownsbank) {}

BankStream::~BankStream() {
    if (ownsbank) delete bank;
    bank = nullptr;
}

Bank* BankStream::TakeBank() {
    ownsbank = false;
    return bank;
}

int BankStream::GetPos() { return position; }

void BankStream::Seek(int target) {
    // Like a file stream, a negative position is ignored.
    if (target < 0) return;
    if (target > bank->GetSize()) Debug::Error("Bankstream overrun error.");
    position = target;
}

int BankStream::GetSize() { return bank->GetSize(); }

bool BankStream::Eof() { return position >= bank->GetSize(); }

void BankStream::Read(void* buffer, int count) {
    if (count < 0) Debug::Error("Illegal stream read size.");
    // Compared as a difference so that a huge count cannot wrap past the test.
    if (count > bank->GetSize() - position) Debug::Error("Bankstream overrun error.");
    if (count == 0) return;
    std::memcpy(buffer, bank->GetData() + position, static_cast<size_t>(count));
    position += count;
}

void BankStream::Write(const void* data, int count) {
    if (count < 0) Debug::Error("Illegal stream write size.");
    if (count > INT_MAX - position) Debug::Error("Bankstream overrun error.");
    if (position + count > bank->GetSize()) {
        // Bytes of the bank itself move with its block when it grows.
        const auto from = reinterpret_cast<std::uintptr_t>(data);
        const auto block = reinterpret_cast<std::uintptr_t>(bank->GetData());
        const bool own = block != 0 && from >= block &&
                         from < block + static_cast<std::uintptr_t>(bank->GetSize());
        const int end = bank->GetSize();
        bank->Resize(position + count);
        if (own) data = bank->GetData() + (from - block);
        // A bank cut short under the stream leaves a gap before the position; as in a file it
        // reads as zeros, not as whatever the block held.
        if (position > end) {
            std::memset(bank->GetData() + end, 0, static_cast<size_t>(position - end));
        }
    }
    if (count == 0) return;
    std::memmove(bank->GetData() + position, data, static_cast<size_t>(count));
    position += count;
}

}  // namespace engine
