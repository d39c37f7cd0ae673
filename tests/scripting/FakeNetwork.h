#pragma once

#include "core/Bank.h"
#include "core/Time.h"
#include "network/Client.h"
#include "network/Message.h"
#include "network/NetworkDriver.h"
#include "network/Peer.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace engine::test {

// A client whose server is the test: Update hands out the messages a test queued, one per
// call, and every send is recorded.
class FakeClient : public Client {
public:
    struct Sent {
        int id;
        std::string text;
    };

    Peer* Connect(const Address& to) override {
        ++connects;
        address = to;
        if (refuse) return nullptr;
        Disconnect(true);
        serverpeer = driver->CreatePeer();
        return serverpeer;
    }
    void Disconnect(bool force) override {
        (force ? forced : graceful)++;
        if (force) {
            delete serverpeer;
            serverpeer = nullptr;
        } else if (serverpeer && unanswered) {
            // The library drops an attempt not yet answered at once, and no notice follows.
            serverpeer->Detach();
        }
    }
    bool Send(int id, Bank* data, int, int) override {
        sent.push_back({id, data ? data->PeekString(0) : ""});
        return serverpeer != nullptr && !refusesends;
    }
    using Client::Send;
    Message* Update(int) override {
        ++updates;
        pausedatupdate.push_back(Time::IsPaused());
        if (onupdate) onupdate();
        if (incoming.empty()) return nullptr;
        Message* message = incoming.front();
        incoming.pop_front();
        return message;
    }
    ~FakeClient() override {
        for (Message* message : incoming) delete message;
        delete serverpeer;
    }

    // A message the debugger sends; data is the payload's bytes (none when empty).
    void Queue(int id, const std::string& data = "") {
        Bank* bank = nullptr;
        if (!data.empty()) {
            bank = Bank::Create(static_cast<int>(data.size()));
            bank->Poke(0, data.data(), static_cast<int>(data.size()));
        }
        incoming.push_back(new Message(id, nullptr, bank));
    }
    void QueueNothing(int polls) {
        for (int i = 0; i < polls; ++i) incoming.push_back(nullptr);
    }

    bool refuse = false;
    // Connections are attempts the server has not answered yet.
    bool unanswered = false;
    // Sends fail as the library fails a packet beyond its largest.
    bool refusesends = false;
    int connects = 0;
    Address address;
    int forced = 0;
    int graceful = 0;
    int updates = 0;
    std::deque<Message*> incoming;
    std::vector<Sent> sent;
    std::vector<bool> pausedatupdate;
    std::function<void()> onupdate;

protected:
    void* Open(const Address&) override { return nullptr; }
    void Flush() override {}
    NetworkEvent Service(int) override { return {}; }
    void Discard(NetworkEvent&) override {}
};

class FakePeer : public Peer {
public:
    void Attach(void*) override {}
    void Detach() override { attached = false; }
    bool IsAttached() override { return attached; }
    bool Close(bool) override { return false; }
    bool Queue(Bank*, bool, bool) override { return false; }
    std::size_t LargestPacket() override { return largest; }

    bool attached = true;
    std::size_t largest = SIZE_MAX;
};

// Current from construction on, like every driver.
class FakeNetworkDriver : public NetworkDriver {
public:
    Client* CreateClient() override { return new FakeClient; }
    Peer* CreatePeer() override { return new FakePeer; }
    Server* CreateServer(int) override { return nullptr; }
    unsigned ResolveHost(const std::string&) override { return 0x0100007F; }
};

}  // namespace engine::test
