// The peer-connection configurations of the session manager, from the settings' STUN and
// TURN servers. The TURN account is handed to the engine only: never log these maps.
#pragma once

#include "core/config/settings.h"
#include "engine/value.h"

namespace calls {

// Three STUN servers, then the TURN server (calls).
engine::Value mediaIceConfig(const core::Settings& settings);
// The same STUN servers, no TURN (file transfers).
engine::Value dataIceConfig(const core::Settings& settings);
// {mandatory: {}, optional: [{DtlsSrtpKeyAgreement: true}]}
engine::Value peerConnectionConstraints();
// {mandatory: {OfferToReceiveAudio: false, OfferToReceiveVideo: false}, optional: []}
engine::Value dataOfferConstraints();

}  // namespace calls
