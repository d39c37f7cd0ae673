/*
 * Checks the packet layout Message uses: Pack writes the id as four little-endian bytes followed
 * by the payload's bytes, TextPayload gives a zero-terminated bank or null for empty text, and
 * Read parses that layout back. Deleting a Message releases its data bank but leaves its peer
 * usable.
 */
#include "network/Message.h"

#include "TestSupport.h"

#include "core/Bank.h"
#include "network/NetworkDriver.h"
#include "network/Peer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace engine {
namespace {

// Builds the string with an explicit length so that embedded zero bytes take part in the
// comparison.
std::string BytesOf(Bank* bank) {
    return std::string(reinterpret_cast<const char*>(bank->GetData()), bank->GetSize());
}

TEST(MessageTest, PacketsAreTheIdThenThePayload) {
    // Worked layouts: 7 with "ab" is 07 00 00 00 then 'a' 'b' 0, which is 7 bytes; -101 is
    // 0xffffff9b in two's complement, so 9b ff ff ff with nothing after it.
    struct Case {
        int id;
        std::string text;
        std::string bytes;
    } cases[] = {
        {7, "ab", std::string("\x07\x00\x00\x00" "ab\0", 7)},
        {-101, "", std::string("\x9b\xff\xff\xff", 4)},
        {0x01020304, "hello", std::string("\x04\x03\x02\x01" "hello\0", 10)},
    };
    for (const Case& c : cases) {
        Bank* payload = Message::TextPayload(c.text);
        // Empty text makes no payload bank, so the packet is only the 4 id bytes.
        EXPECT_EQ(payload == nullptr, c.text.empty());
        Bank* packet = Message::Pack(c.id, payload);
        EXPECT_EQ(BytesOf(packet), c.bytes) << c.id;
        // Each expected packet is also stored as a seed input for the MessageReader fuzzer.
        test::WriteFuzzSeed("MessageReader", c.bytes);
        packet->Release();
        if (payload) payload->Release();
    }
}

TEST(MessageTest, BankPayloadsAreCopiedUnchanged) {
    Bank* payload = Bank::Create(3);
    payload->PokeByte(0, 0);
    payload->PokeByte(1, 0xff);
    payload->PokeByte(2, 9);
    Bank* packet = Message::Pack(1, payload);
    EXPECT_EQ(BytesOf(packet), std::string("\x01\x00\x00\x00\x00\xff\x09", 7));
    packet->Release();
    payload->Release();
}

TEST(MessageTest, ReadingChecksTheLengthBeforeTheId) {
    // Four id bytes for -101, then the text "x" with its terminating zero.
    const unsigned char bytes[] = {0x9b, 0xff, 0xff, 0xff, 'x', 0};
    // Lengths 0 to 3 cannot hold an id, so none of them gives a message.
    for (std::size_t length = 0; length < 4; ++length) {
        EXPECT_EQ(Message::Read(bytes, length), nullptr) << length;
    }
    EXPECT_EQ(Message::Read(nullptr, 8), nullptr);

    // Exactly an id's worth of bytes gives a message with no data bank.
    std::unique_ptr<Message> bare(Message::Read(bytes, 4));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->id, -101);
    EXPECT_EQ(bare->data, nullptr);
    EXPECT_EQ(bare->peer, nullptr);

    std::unique_ptr<Message> full(Message::Read(bytes, 6));
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->id, -101);
    ASSERT_NE(full->data, nullptr);
    EXPECT_EQ(BytesOf(full->data), std::string("x\0", 2));
}

TEST(MessageTest, DeletingAMessageLetsGoOfItsDataButNotOfItsPeer) {
    std::unique_ptr<Peer> peer(NetworkDriver::GetCurrent()->CreatePeer());
    Bank* data = Bank::Create(2);
    // The extra reference keeps the bank alive past the delete, so the count dropping from 2 to 1
    // shows the message released exactly one reference.
    data->AddRef();
    delete new Message(5, peer.get(), data);
    EXPECT_EQ(data->GetRefCount(), 1);
    data->Release();
    EXPECT_EQ(peer->driver, NetworkDriver::GetCurrent());
}

}  // namespace
}  // namespace engine
