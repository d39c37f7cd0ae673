/*
 * Frames a message as one packet, id then payload, and turns received packets back into messages
 * owning their payload bank.
 */
#include "network/Message.h"

#include "core/Bank.h"

#include <cstdint>

namespace engine {

Message::Message(int id, Peer* peer, Bank* data) : id(id), peer(peer), data(data) {}

Message::~Message() {
    if (data) data->Release();
}

Bank* Message::Pack(int id, Bank* payload) {
    int size = payload ? payload->GetSize() : 0;
    if (size > MaxPayload) return nullptr;
    // Capping size at MaxPayload keeps the total within INT_MAX; a null or empty payload gives a
    // bare four-byte id.
    Bank* packet = Bank::Create(size + HeaderSize);
    if (size > 0) packet->Poke(HeaderSize, payload->GetData(), size);
    packet->PokeInt(0, id);
    return packet;
}

Bank* Message::TextPayload(const std::string& text) {
    if (text.empty()) return nullptr;
    // One byte more than the text for the terminating NUL; TextFits keeps this within MaxPayload.
    Bank* bank = Bank::Create(static_cast<int>(text.size()) + 1);
    bank->PokeString(0, text);
    return bank;
}

bool Message::TextFits(const std::string& text) { return text.size() < std::size_t(MaxPayload); }

Message* Message::Read(const unsigned char* bytes, std::size_t length) {
    if (!bytes || length < HeaderSize || length - HeaderSize > INT_MAX) return nullptr;
    // Read as little-endian whatever the host order, so header bytes FE FF FF FF give -2, which
    // IsNotice then catches.
    std::uint32_t id = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
                       std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24;
    Bank* data = nullptr;
    if (length > HeaderSize) {
        data = Bank::Create(static_cast<int>(length - HeaderSize));
        data->Poke(0, bytes + HeaderSize, data->GetSize());
    }
    return new Message(static_cast<int>(id), nullptr, data);
}

bool Message::IsNotice(int id) { return id == Connected || id == Disconnected; }

}  // namespace engine
