#pragma once
class QWidget;

namespace kodrun {

// Moves a window so that its frame is centred on the available area of its screen (the
// primary screen when it has none yet).
void CentreOnScreen(QWidget* window);

}  // namespace kodrun
