#pragma once

#include "shell/ApplicationContext.h"
#include "base/Result.h"
#include "shell/BridgeDispatcher.h"
#include "shell/ResourceTable.h"
#include "shell/RunState.h"
#include "shell/ServiceDefinition.h"
#include "shell/ShellBackend.h"
#include "shell/TaskPool.h"

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace tavrel {

class AppHandle;
using SetupStep = std::function<Result<void>(const AppHandle&)>;

// The running program as the shell holds it: context, services, platform backend and run state. Reached
// through AppHandle from any thread.
class Application : public std::enable_shared_from_this<Application> {
public:
    Application(ApplicationContext context, std::vector<ServiceDefinition> services, SetupStep setupStep,
                std::unique_ptr<ShellBackend> backend);

    const ApplicationContext& context() const { return m_context; }
    const std::vector<ServiceDefinition>& services() const { return m_services; }
    const ServiceDefinition* findService(std::string_view name) const;

    // Runs the event loop on the calling (main) thread and ends the process when it ends, relaunching first
    // when a restart was requested.
    [[noreturn]] void run();

    Result<void> createWindow(WindowOptions options);
    std::future<void> spawn(std::function<void()> task);
    void runOnMainThread(std::function<void()> function);
    void requestExit(std::int32_t code);
    void requestRestart();

    const RunState& runState() const { return m_runState; }

    const BridgeDispatcher& bridge() const { return m_bridge; }
    // The resources handed to the pages of one web view.
    ResourceTable& resources(std::string_view webviewLabel);
    // Main thread only.
    std::optional<WindowState> windowState(std::string_view label) { return m_backend->windowState(label); }

    // Shows a message box on the main thread, from any thread; `answered` runs on the main thread.
    void showMessageDialog(MessageDialogRequest request, std::function<void(int)> answered);

    // Shows a file panel on the main thread, from any thread; `answered` runs on the main thread.
    void showFilePanel(FilePanelRequest request, std::function<void(FilePanelAnswer)> answered);

    // Sends a message to a page's channel, from any thread.
    void sendToChannel(const ChannelRef& channel, const nlohmann::json& payload);

    // Event listeners: each is a page channel that receives the payloads emitted under the event's name.
    std::uint64_t listen(std::string event, ChannelRef channel);
    void unlisten(std::string_view event, std::uint64_t listenerId);
    // Sends the payload to every listener of the event, or only to those in the given web view.
    void emit(std::string_view event, const nlohmann::json& payload, std::optional<std::string_view> webviewLabel = {});

    // Data sent to a page's channel, waiting to be fetched; taking it empties the queue.
    void queueChannelData(const ChannelRef& channel, nlohmann::json data);
    nlohmann::json takeChannelData(std::string_view webviewLabel, std::uint64_t channelId);

    // Called on the main thread when a web view shows a new document: the listeners, channels and channel
    // data of the one before belong to it and go with it, so that nothing meant for one page reaches the
    // next.
    void documentReplaced(std::string_view webviewLabel);
    std::uint64_t currentDocument(std::string_view webviewLabel);

private:
    friend class ApplicationBuilder;
    Result<void> initialiseServices();
    void onReady();
    [[noreturn]] void endRun();

    ApplicationContext m_context;
    std::vector<ServiceDefinition> m_services;
    SetupStep m_setupStep;
    std::unique_ptr<ShellBackend> m_backend;
    RunState m_runState;
    BridgeDispatcher m_bridge;
    std::mutex m_sharedStateMutex;
    std::map<std::string, ResourceTable, std::less<>> m_resources;
    std::map<std::pair<std::string, std::uint64_t>, std::vector<nlohmann::json>, std::less<>> m_channelData;
    std::map<std::string, std::uint64_t, std::less<>> m_documents;
    std::map<std::pair<std::string, std::uint64_t>, std::uint64_t> m_channelIndexes;
    struct Listener {
        std::uint64_t id;
        ChannelRef channel;
    };
    std::map<std::string, std::vector<Listener>, std::less<>> m_listeners;
    std::uint64_t m_nextListenerId = 1;
    std::once_flag m_taskPoolCreated;
    std::unique_ptr<TaskPool> m_taskPool;
};

// A cheap, copyable reference to the running application, usable from any thread.
class AppHandle {
public:
    explicit AppHandle(std::shared_ptr<Application> application) : m_application(std::move(application)) {}

    const ApplicationContext& context() const { return m_application->context(); }
    Result<void> createWindow(WindowOptions options) const { return m_application->createWindow(std::move(options)); }
    std::future<void> spawn(std::function<void()> task) const { return m_application->spawn(std::move(task)); }
    void runOnMainThread(std::function<void()> function) const { m_application->runOnMainThread(std::move(function)); }
    void requestExit(std::int32_t code) const { m_application->requestExit(code); }
    void requestRestart() const { m_application->requestRestart(); }

    Application& application() const { return *m_application; }

private:
    std::shared_ptr<Application> m_application;
};

} // namespace tavrel
