#pragma once

#include "network/Client.h"

struct _ENetHost;

namespace engine {

// A client over an ENet host with one peer slot and two channels.
class ENetClient : public Client {
public:
    ENetClient();
    ~ENetClient() override;

protected:
    void* Open(const Address& address) override;
    void Flush() override;
    NetworkEvent Service(int timeout) override;
    void Discard(NetworkEvent& event) override;

private:
    _ENetHost* host = nullptr;
    // Whether the host ever started a connection.
    bool opened = false;
};

}  // namespace engine
