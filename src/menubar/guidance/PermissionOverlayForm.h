#pragma once

namespace quillora {

// What the overlay of a permission guidance shows. Over the desktop's settings window it
// carries the access card; where no settings window opens to lie over, it says in words what
// this desktop asks for the permission, in place of the card.
enum class PermissionOverlayForm { accessCard, steps };

}  // namespace quillora
