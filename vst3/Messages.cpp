// The value messages from the controller to the component.

#include <pluginterfaces/vst/ivstattributes.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <cstring>

#include "Parts.h"

bool Vst3::sendValue (Vst::IHostApplication* host, Vst::IConnectionPoint* peer, int index, Vst::ParamValue value)
{
    if (host == nullptr || peer == nullptr)
        return false;
    // The message comes from the host, which may carry it across a process
    // boundary or deliver it later.
    Vst::IMessage* message = nullptr;
    TUID iid;
    std::memcpy (iid, Vst::IMessage::iid.toTUID(), sizeof (TUID));
    if (host->createInstance (iid, iid, (void**) &message) != kResultOk || message == nullptr)
        return false;
    bool sent = false;
    message->setMessageID (valueMessage);
    if (auto* attributes = message->getAttributes();
        attributes != nullptr && attributes->setInt (indexAttribute, index) == kResultOk && attributes->setFloat (valueAttribute, value) == kResultOk)
        sent = peer->notify (message) == kResultOk;
    message->release();
    return sent;
}

bool Vst3::readValueMessage (Vst::IMessage* message, const Plugin& plugin, int& index, Vst::ParamValue& value)
{
    if (message == nullptr || message->getMessageID() == nullptr || std::strcmp (message->getMessageID(), valueMessage) != 0)
        return false;
    auto* attributes = message->getAttributes();
    int64 i = -1;
    double v = 0;
    if (attributes == nullptr || attributes->getInt (indexAttribute, i) != kResultOk || attributes->getFloat (valueAttribute, v) != kResultOk)
        return false;
    // A parameter or Bypass, at a value a parameter can hold.
    if (i < 0 || i > plugin.bypassIndex() || ! (v >= 0.0 && v <= 1.0))
        return false;
    index = (int) i;
    value = v;
    return true;
}
