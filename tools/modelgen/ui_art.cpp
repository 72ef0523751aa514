#include "ui_art.h"
namespace modelgen { std::vector<UiPicture> uiPictures() { return {}; } }
