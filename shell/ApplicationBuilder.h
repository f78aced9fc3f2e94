#pragma once

#include "shell/Application.h"

namespace tavrel {

// Collects what the program gives the shell before the application exists: its services, in the order in
// which they are initialised, and the setup step.
class ApplicationBuilder {
public:
    ApplicationBuilder& registerService(ServiceDefinition service);
    ApplicationBuilder& setSetupStep(SetupStep step);

    // Hands the context to the shell, prepares the platform application and initialises the services.
    Result<std::shared_ptr<Application>> build(ApplicationContext context, std::unique_ptr<ShellBackend> backend) &&;

private:
    std::vector<ServiceDefinition> m_services;
    SetupStep m_setupStep;
};

} // namespace tavrel
