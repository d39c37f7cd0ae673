#include "network/Client.h"

#include "core/Bank.h"
#include "network/Message.h"
#include "network/NetworkDriver.h"
#include "network/Peer.h"

#include <algorithm>

namespace engine {

Client* Client::Create() { return NetworkDriver::GetCurrent()->CreateClient(); }

// The client makes peers through its driver for as long as it lives, and a script may release
// the driver it came from.
Client::Client() : driver(NetworkDriver::GetCurrent()) { driver->AddRef(); }

Client::~Client() { driver->Release(); }

Peer* Client::Connect(const Address& address) {
    Disconnect(true);
    void* link = Open(address);
    if (!link) return nullptr;
    serverpeer = driver->CreatePeer();
    serverpeer->Attach(link);
    return serverpeer;
}

void Client::Disconnect(bool force) {
    if (!serverpeer) return;
    Flush();
    if (force) {
        serverpeer->Close(true);
        delete serverpeer;
        serverpeer = nullptr;
    } else if (serverpeer->Close(false)) {
        // The attempt ended at once and no notice follows: the library's record is free for
        // the next connection to this host, which must not pass for the server.
        serverpeer->Detach();
    }
}

bool Client::Send(int id, Bank* data, int channel, int flags) {
    if (!serverpeer) return false;
    Bank* packet = Message::Pack(id, data);
    if (!packet) return false;
    bool sent = serverpeer->Queue(packet, true, false);
    packet->Release();
    return sent;
}

bool Client::Send(int id, const std::string& text, int channel, int flags) {
    if (!Message::TextFits(text)) return false;
    Bank* payload = Message::TextPayload(text);
    bool sent = Send(id, payload, channel, flags);
    if (payload) payload->Release();
    return sent;
}

std::size_t Client::LargestText() const {
    if (!serverpeer) return 0;
    // The id before the text and the NUL after it share the packet.
    const std::size_t overhead = Message::HeaderSize + 1;
    std::size_t packet = serverpeer->LargestPacket();
    std::size_t largest = packet > overhead ? packet - overhead : 0;
    return std::min(largest, std::size_t(Message::MaxPayload - 1));
}

Message* Client::Update(int timeout) {
    NetworkEvent event = Service(timeout);
    switch (event.type) {
        case NetworkEvent::Connect:
            if (!serverpeer || event.peer != serverpeer) {
                // The host listens on its port: a connection this client did not start is
                // dropped at once, so that a stranger cannot take the place of its server.
                Peer* stranger = driver->CreatePeer();
                stranger->Attach(event.link);
                stranger->Close(true);
                delete stranger;
                return nullptr;
            }
            // The library reports the connection before it acknowledges the server's answer;
            // sent now, the server sees the connection even if this client is not polled
            // again for a while.
            Flush();
            return new Message(Message::Connected, serverpeer, nullptr);
        case NetworkEvent::Disconnect:
            if (!serverpeer || event.peer != serverpeer) return nullptr;
            // The peer object stays until the next Connect or forced Disconnect, but lets go of
            // the library's record, which the next connection to this host may take.
            serverpeer->Detach();
            Flush();
            return new Message(Message::Disconnected, nullptr, nullptr);
        case NetworkEvent::Receive: {
            Message* message = Message::Read(event.bytes, event.length);
            Discard(event);
            // A forged notice would pass for the loss of the link.
            if (message && Message::IsNotice(message->id)) {
                delete message;
                return nullptr;
            }
            return message;
        }
        default:
            return nullptr;
    }
}

}  // namespace engine
