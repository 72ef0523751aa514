#pragma once
// Level scenes: shows or hides the decorative objects by the stored detail level.
#include <cstdint>
#include <vector>

#include "platform/runtime/handle.h"
#include "shared/qx_behaviour.h"

namespace longshot {

class QualityManager : public QX_Behaviour {
public:
    static QualityManager* Instance();
    inline static Ref<QualityManager> GlobalRefrence;

    std::vector<Ref<SceneObject>> ObjectsToChange;
    std::int32_t CurrentActiveQuality = 0;

protected:
    void awake() override;
};

}  // namespace longshot
