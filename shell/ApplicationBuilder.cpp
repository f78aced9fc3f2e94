#include "shell/ApplicationBuilder.h"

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
    context.assets().setUp();
    auto application = std::make_shared<Application>(std::move(context), std::move(m_services),
                                                      std::move(m_setupStep), std::move(backend));
    TRY(application->m_backend->build(*application));
    TRY(application->initialiseServices());
    return application;
}

} // namespace tavrel
