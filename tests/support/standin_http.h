// What the stand-in's endpoints answer with: the protobuf content type, the HTTP failure
// codes the tests script, and the service's success code.
#pragma once

namespace standin {

inline constexpr char kProtobuf[] = "application/x-protobuf";
inline constexpr int kBadRequest = 400;
inline constexpr int kServerError = 500;
// proto.StatusCode CS_SUCCESS
inline constexpr int kStatusSuccess = 1;

}  // namespace standin
