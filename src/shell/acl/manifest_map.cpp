/*
 * Assembles the core manifests, then dialog and fs; a later insert replaces an equal key.
 */
#include "shell/acl/manifests.hpp"

namespace qm::acl {

manifest_map build_manifest_map() {
    manifest_map manifests;
    add_core_manifests(manifests);
    manifests.insert_or_assign("dialog", build_dialog_manifest());
    manifests.insert_or_assign("fs", build_fs_manifest());
    return manifests;
}

} // namespace qm::acl
