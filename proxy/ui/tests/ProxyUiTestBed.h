#pragma once
// A root server on the Qt main loop over an installation in a temp folder: the proxy as its GUI mode runs
// it, in the test's own process, listening on this program's private loopback address with its SMTP
// forwarded to a socket the test holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/tests/EngineTestBed.h"
#include "engine/ui/testing/QtTestApplication.h"
#include "platform/Socket.h"
#include "platform/testing/TestPeer.h"
#include "proxy/server/EventLoop.h"
#include "proxy/server/RelayRouter.h"
#include "proxy/server/RootServer.h"
#include "proxy/server/SMTPRouter.h"
#include "proxy/ui/QtRootHost.h"

namespace tesser::testing {

class ProxyUiTestBed : public EngineTestBed {
 protected:
  void SetUp() override {
    EngineTestBed::SetUp();
    std::filesystem::create_directories(folder.Path() / "LOGS");
    address = PrivateLoopback(3);
    mail_server = Socket::ListenTcp(address, 0);
    smtp_port = FreePort(address);
    IniFile settings = Settings();
    settings.WriteString("WorkStation", "DefaultUser", "Administrator");
    settings.WriteString("ACCESS ALLOWED", "127.0.0.0:255.0.0.0", "");
    settings.WriteString("WORKSTATION", "SMTP", std::to_string(smtp_port));
    settings.WriteBool("WORKSTATION", "EnablePOP3", false);
    settings.WriteBool("WORKSTATION", "EnableIMAP", false);
    settings.WriteString("OutMapServer", address + ":" + std::to_string(smtp_port),
                         address + ":" + std::to_string(mail_server.LocalPort()));
  }
  void TearDown() override {
    if (host) host->Detach();
    root.reset();
    host.reset();
    loop.reset();
    EngineTestBed::TearDown();
  }

  // The root server, started, its listener watched by Qt; its SMTP routers from factory when set, else
  // the real SMTP router (smtp_router) or one that relays.
  void Start(bool smtp_router = false) {
    loop = std::make_unique<TEventLoop>();
    host = std::make_unique<TQtRootHost>(*loop);
    root = std::make_unique<TRootServer>(host->Host(), "tesser");
    if (!factory) {
      factory = [smtp_router](Socket accepted, TRouterHost router_host) -> std::unique_ptr<TRouterThread> {
        if (smtp_router) return std::make_unique<TSMTPRouter>(std::move(accepted), std::move(router_host));
        return std::make_unique<TRelayRouter>(std::move(accepted), std::move(router_host), "SMTP");
      };
    }
    root->SetRouterFactory("SMTP", factory);
    ASSERT_TRUE(root->StartRootServer());
    ASSERT_EQ(root->Listeners().size(), 1u);
    host->Watch(root->Listeners()[0].Listening.Fd(), [this] { root->SessionAvailable(0); });
    host->Attach([this](const std::exception& e) { ADD_FAILURE() << "escaped the main loop: " << e.what(); });
  }

  // One line from a socket while Qt's loop runs (the main thread serves the routers meanwhile).
  static std::string LineWhileServing(Socket& socket) {
    std::string line;
    bool got = false;
    WaitFor(
        [&] {
          if (socket.WaitReadable(std::chrono::milliseconds(0)) != WaitResult::Ready) return false;
          got = socket.ReadLine(line, 1 << 16, std::chrono::seconds(5));
          return true;
        },
        20000);
    return got ? line : "<none>";
  }

  std::string address;
  std::uint16_t smtp_port = 0;
  Socket mail_server;
  std::unique_ptr<TEventLoop> loop;
  std::unique_ptr<TQtRootHost> host;
  std::unique_ptr<TRootServer> root;
  TRootServer::TRouterFactory factory;
};

}  // namespace tesser::testing
