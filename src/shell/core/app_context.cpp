#include "shell/core/app_context.hpp"

#include "shell/acl/access_authority.hpp"
#include "shell/protocol/asset_table.hpp"

namespace qm::shell {

// Defined here, where the owned types are complete.
app_context::app_context() = default;
app_context::app_context(app_context&&) noexcept = default;
app_context& app_context::operator=(app_context&&) noexcept = default;
app_context::~app_context() = default;

} // namespace qm::shell
