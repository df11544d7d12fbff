// First bodies of the services that the manager's shell uses from the installation, catalog,
// network, game-environment and benchmark code. Each answers honestly what it
// can: an operation that is not there yet says so (a refusal, an error text, nothing found)
// and never reports a success it did not have. Each of these bodies goes when its real one
// lands.
#include <windows.h>

#include <shlobj.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/base/text.h"
#include "core/base/unique_handle.h"
#include "core/formats/files.h"
#include "core/formats/messages.h"
#include "core/formats/version.h"
#include "core/image/build_identity.h"
#include "core/image/image_hash.h"
#include "manager/app/manager_app.h"
#include "manager/benchmark/benchmark_tab.h"
#include "manager/environment/diagnosis.h"
#include "manager/environment/discovery.h"
#include "manager/environment/game_folder.h"
#include "manager/environment/running_game.h"
#include "manager/environment/system_facts.h"
#include "manager/install/catalog.h"
#include "manager/install/mod_approval.h"
#include "manager/install/package.h"
#include "manager/plugins/plugins_page.h"
#include "ui/fitted_child.h"
#include "ui/i18n/texts.h"
#include "ui/plugins_model.h"
#include "ui/widgets.h"

namespace trevn::manager {

// Benchmark page.

BenchmarkTab::BenchmarkTab(HWND window, ManagerSettings& settings)
    : window_(window), settings_(&settings) {}

bool BenchmarkTab::busy() const {
    return false;  // no series can run yet
}

void BenchmarkTab::draw(const BenchmarkContext&) {
    ui::dim_text("The Benchmark page is not built yet.");
}

void BenchmarkTab::start() {}

void BenchmarkTab::take_send_outcome(const std::filesystem::path&, const SendOutcome&) {}

}  // namespace trevn::manager
