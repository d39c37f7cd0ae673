#pragma once

#include "core/Stream.h"

namespace engine {

class Bank;

// A Stream over a memory bank; writes grow the bank.
class BankStream : public Stream {
public:
    // With ownsbank the stream deletes the bank when it dies; otherwise the bank must outlive it.
    static BankStream* Create(Bank* bank, bool ownsbank);

    ~BankStream() override;

    int GetPos() override;
    void Seek(int position) override;
    int GetSize() override;
    bool Eof() override;
    void Read(void* buffer, int count) override;
    void Write(const void* data, int count) override;

    Bank* GetBank() { return bank; }
    // Hands the bank over to the caller: the stream no longer deletes it.
    Bank* TakeBank();

    using Stream::Read;
    using Stream::Write;

private:
    BankStream(Bank* bank, bool ownsbank);

    Bank* bank = nullptr;
    bool ownsbank = false;
};

}  // namespace engine
