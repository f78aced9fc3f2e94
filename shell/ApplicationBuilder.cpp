/*
 * Assembles the Application from the builder's services and setup step. build() takes the builder
 * by rvalue, so its services and setup step are moved out and the builder is used up. It then runs
 * a fixed order: set up the assets, merge the service lists, construct the application, let the
 * backend build against it, and initialise the services.
 */
#include "shell/ApplicationBuilder.h"

#include "shell/BuiltinCommands.h"

namespace tavrel {

ApplicationBuilder& ApplicationBuilder::registerService(ServiceDefinition service)
{
    m_services.push_back(std::move(service));
    return *this;
}

ApplicationBuilder& ApplicationBuilder::setSetupStep(SetupStep step)
{
    m_setupStep = std::move(step);
    return *this;
}

Result<std::shared_ptr<Application>> ApplicationBuilder::build(ApplicationContext context,
                                                              std::unique_ptr<ShellBackend> backend) &&
{
    // The asset store is set up before anything else in the build uses the context.
    context.assets().setUp();
    // The shell's own command groups come first, then the program's services in registration order.
    std::vector<ServiceDefinition> services = builtinCommandGroups();
    // Moving the program's services leaves m_services holding moved-from entries, which is fine
    // because the builder is consumed.
    services.insert(services.end(), std::make_move_iterator(m_services.begin()), std::make_move_iterator(m_services.end()));
    auto application = std::make_shared<Application>(std::move(context), std::move(services),
                                                      std::move(m_setupStep), std::move(backend));
    // The backend builds against the complete application before any service is initialised; a
    // failure at either step becomes build's result.
    TRY(application->m_backend->build(*application));
    TRY(application->initialiseServices());
    return application;
}

} // namespace tavrel
