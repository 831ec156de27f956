/*
 * Supplies the one shared report whose hooks all keep their empty defaults.
 */
#include "install/install_report.h"

namespace install {

InstallReport& NoReport() {
  static InstallReport nobody;
  return nobody;
}

}  // namespace install
