/*
 * Builds the one shared set on the first call and returns it.
 */
#include "manager/neighbours.h"

namespace trevn::manager {

Neighbours& neighbours() {
    static Neighbours set;
    return set;
}

}  // namespace trevn::manager
