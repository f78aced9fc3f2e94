/*
 * Runs the program: it owns the backend, the registered services and the state that pages share
 * through the bridge, which one mutex guards. Work from other threads reaches the backend by being
 * queued to the main thread. Listeners, channel message counters and queued channel data belong to
 * a web view's current document number; documentReplaced raises that number and clears the view's
 * entries, so nothing meant for a replaced page reaches the next one. run blocks in the event
 * loop, creates the configured windows and runs the setup step once ready, then ends or relaunches
 * the process.
 */
#include "shell/Application.h"

#include "platform/Process.h"
#include "shell/StartFailure.h"

namespace tavrel {

Application::Application(ApplicationContext context, std::vector<ServiceDefinition> services, SetupStep setupStep,
                         std::unique_ptr<ShellBackend> backend)
    : m_context(std::move(context))
    , m_services(std::move(services))
    , m_setupStep(std::move(setupStep))
    , m_backend(std::move(backend))
    , m_bridge(*this, BridgeDispatcher::newInvokeKey())
{
}

ResourceTable& Application::resources(std::string_view webviewLabel)
{
    std::lock_guard lock(m_sharedStateMutex);
    auto found = m_resources.find(webviewLabel);
    if (found == m_resources.end())
        found = m_resources.try_emplace(std::string(webviewLabel)).first;
    return found->second;
}

void Application::showMessageDialog(MessageDialogRequest request, std::function<void(int)> answered)
{
    // The request and the callback move into the queued task, so the backend is called only from
    // the main thread.
    runOnMainThread([this, request = std::move(request), answered = std::move(answered)]() mutable {
        m_backend->showMessageDialog(std::move(request), std::move(answered));
    });
}

void Application::showFilePanel(FilePanelRequest request,
                                std::function<void(FilePanelAnswer)> answered)
{
    runOnMainThread([this, request = std::move(request), answered = std::move(answered)]() mutable {
        m_backend->showFilePanel(std::move(request), std::move(answered));
    });
}

void Application::sendToChannel(const ChannelRef& channel, const nlohmann::json& payload)
{
    std::uint64_t index;
    {
        std::lock_guard lock(m_sharedStateMutex);
        // The index is taken under the lock before queuing, so each channel's messages are
        // numbered 0, 1, 2 in the order sendToChannel was called.
        index = m_channelIndexes[{channel.webviewLabel, channel.id}]++;
    }
    runOnMainThread([this, channel, index, text = payload.dump()] {
        // Checked where documents are replaced, on the main thread: a message queued for a document that
        // has gone meanwhile is dropped, never delivered to its successor.
        if (currentDocument(channel.webviewLabel) == channel.document)
            m_backend->deliverToChannel(channel.webviewLabel, channel.id, index, text);
    });
}

std::uint64_t Application::currentDocument(std::string_view webviewLabel)
{
    std::lock_guard lock(m_sharedStateMutex);
    auto found = m_documents.find(webviewLabel);
    // A web view whose document was never replaced is at document 0.
    return found == m_documents.end() ? 0 : found->second;
}

void Application::documentReplaced(std::string_view webviewLabel)
{
    std::lock_guard lock(m_sharedStateMutex);
    auto found = m_documents.find(webviewLabel);
    if (found == m_documents.end())
        found = m_documents.emplace(std::string(webviewLabel), 0).first;
    ++found->second;
    // The listeners, counters and queued data of the old document go with it, so the new
    // document's channels count from 0 again.
    for (auto& [event, listeners] : m_listeners)
        std::erase_if(listeners, [&](const Listener& listener) { return listener.channel.webviewLabel == webviewLabel; });
    std::erase_if(m_channelIndexes, [&](const auto& entry) { return entry.first.first == webviewLabel; });
    std::erase_if(m_channelData, [&](const auto& entry) { return entry.first.first == webviewLabel; });
}

std::uint64_t Application::listen(std::string event, ChannelRef channel)
{
    std::lock_guard lock(m_sharedStateMutex);
    // Ids come from one counter shared by all events, so an id is unique across events.
    std::uint64_t id = m_nextListenerId++;
    m_listeners[std::move(event)].push_back({id, std::move(channel)});
    return id;
}

void Application::unlisten(std::string_view event, std::uint64_t listenerId)
{
    std::lock_guard lock(m_sharedStateMutex);
    if (auto found = m_listeners.find(event); found != m_listeners.end())
        std::erase_if(found->second, [&](const Listener& listener) { return listener.id == listenerId; });
}

void Application::emit(std::string_view event, const nlohmann::json& payload, std::optional<std::string_view> webviewLabel)
{
    // The listeners are copied under the lock and sent after it is released, because sendToChannel
    // takes the same lock.
    std::vector<Listener> listeners;
    {
        std::lock_guard lock(m_sharedStateMutex);
        if (auto found = m_listeners.find(event); found != m_listeners.end())
            listeners = found->second;
    }
    for (const auto& listener : listeners) {
        // With no label every listener gets the event; otherwise only the listeners of that web
        // view get it.
        if (!webviewLabel || listener.channel.webviewLabel == *webviewLabel)
            sendToChannel(listener.channel, {{"event", event}, {"id", listener.id}, {"payload", payload}});
    }
}

void Application::queueChannelData(const ChannelRef& channel, nlohmann::json data)
{
    std::lock_guard lock(m_sharedStateMutex);
    auto found = m_documents.find(channel.webviewLabel);
    // Data for a document other than the current one is dropped.
    if ((found == m_documents.end() ? 0 : found->second) != channel.document)
        return;
    m_channelData[{channel.webviewLabel, channel.id}].push_back(std::move(data));
}

nlohmann::json Application::takeChannelData(std::string_view webviewLabel, std::uint64_t channelId)
{
    std::lock_guard lock(m_sharedStateMutex);
    auto queued = m_channelData.extract({std::string(webviewLabel), channelId});
    // Taking removes the queue, so a second take returns an empty array.
    return queued ? nlohmann::json(std::move(queued.mapped())) : nlohmann::json::array();
}

const ServiceDefinition* Application::findService(std::string_view name) const
{
    for (const auto& service : m_services) {
        if (service.name == name)
            return &service;
    }
    return nullptr;
}

Result<void> Application::initialiseServices()
{
    AppHandle handle(shared_from_this());
    for (const auto& service : m_services) {
        if (!service.initialise)
            continue;
        // Services start in registration order; the first failure stops the rest and is returned
        // with the service's name in front.
        TRY(service.initialise(handle, m_context.serviceSection(service.name))
                .map_error([&](Error e) { return e.prefixed("service " + service.name + " failed to start: "); }));
    }
    return {};
}

void Application::run()
{
    // Blocks until the event loop ends; onReady runs once the backend is ready.
    m_backend->runEventLoop([this] { onReady(); });
    endRun();
}

void Application::onReady()
{
    for (const auto& window : m_context.config().app.windows) {
        WindowOptions options;
        options.label = window.label;
        options.page = window.url;
        if (auto created = createWindow(std::move(options)); !created)
            stopWithStartFailure("Failed to setup app: " + created.error().text());
    }
    if (!m_setupStep)
        return;
    // The setup step runs after all configured windows have been asked to open.
    if (auto setUp = m_setupStep(AppHandle(shared_from_this())); !setUp)
        stopWithStartFailure("Failed to setup app: error encountered during setup hook: " + setUp.error().text());
}

void Application::endRun()
{
    m_backend->releaseResources();
    // A requested restart relaunches the program before the process ends with the recorded exit
    // code.
    if (m_runState.restartOnExit())
        platform::relaunch();
    platform::endProcess(m_runState.exitCode());
}

Result<void> Application::createWindow(WindowOptions options)
{
    return m_backend->createWindow(std::move(options));
}

std::future<void> Application::spawn(std::function<void()> task)
{
    // The task pool is created on the first spawn only, and only once even when threads race.
    std::call_once(m_taskPoolCreated, [this] { m_taskPool = std::make_unique<TaskPool>(TaskPool::defaultWorkerCount()); });
    return m_taskPool->spawn(std::move(task));
}

void Application::runOnMainThread(std::function<void()> function)
{
    m_backend->runOnMainThread(std::move(function));
}

void Application::requestExit(std::int32_t code)
{
    m_runState.setExitCode(code);
    // When the loop cannot be woken to quit, the process ends right away with the code.
    if (!m_backend->wakeToQuit())
        platform::endProcess(code);
}

void Application::requestRestart()
{
    m_runState.setRestartOnExit();
    // A restart also records the restart exit code, which endRun uses when the process ends after
    // relaunching.
    m_runState.setExitCode(RunState::restartExitCode);
    if (!m_backend->wakeToQuit())
        platform::relaunch();
}

} // namespace tavrel
