#pragma once

#include "shell/acl/manifest.hpp"

namespace qm::acl {

// The umbrella entry "core" and the nine entries "core:app" … "core:window" of the shell's own services.
void add_core_manifests(manifest_map& manifests);

// The manifest of the dialog service, key "dialog".
permission_manifest build_dialog_manifest();

// The manifest of the file-system service, key "fs".
permission_manifest build_fs_manifest();

// All twelve manifests, inserted in the order core, core:app … core:window, dialog, fs.
manifest_map build_manifest_map();

} // namespace qm::acl
