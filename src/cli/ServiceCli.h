#pragma once
// What the service commands of telvaris-cli share: the password file and the client made
// for the service the options name. Main thread only.

#include "CliCommand.h"
#include "ServiceClient.h"
#include "ServiceSettings.h"

#include <memory>
#include <optional>

namespace telvaris {

// The first line of the file, without its line end and surrounding blanks, as the
// password edit would hold it.
std::optional<QString> readPasswordFile(const QString& path);
// The connection message goes to the error stream.
std::unique_ptr<ServiceClient> makeServiceClient(CliContext& context, const ServiceSettings& service);
// The service of the extra settings file, with --service and --ca-file put over it.
ServiceSettings serviceSettingsFor(CliContext& context, const std::optional<QString>& service,
                                   const std::optional<QString>& caFile);

} // namespace telvaris
