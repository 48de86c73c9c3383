#include "overlay/PlacementCalibrationStore.h"

namespace quillora {

PlacementCalibrationStore PlacementCalibrationStore::load(const platform::UserDefaults& /*defaults*/)
{
    return PlacementCalibrationStore{};
}

}  // namespace quillora
