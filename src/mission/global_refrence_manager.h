#pragma once
// Per-scene references shared by scripted components: the door sound, and a quality switch for
// scene controls (it leaves the stored "Quality" setting alone).
#include "platform/audio/audio_clip.h"
#include "platform/runtime/handle.h"
#include "shared/qx_behaviour.h"

namespace longshot {

class GlobalRefrenceManager : public QX_Behaviour {
public:
    static GlobalRefrenceManager* Instance();
    inline static Ref<GlobalRefrenceManager> GlobalRefrence;

    AssetRef<AudioClip> DoorOpenClose;

    void SwitchQuality(int index);
};

}  // namespace longshot
