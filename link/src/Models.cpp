#include "link/Models.h"

namespace {

// Order matters: the model check takes the first row whose text occurs in
// the reply.
constexpr ModelInfo kModels[] = {
    {ModelAlder, "MX-Alder", 384, 640, 100, true},  {ModelBirch, "MX-Birch", 384, 640, 90, false},
    {ModelCedar, "MX-Cedar", 384, 640, 90, false},  {ModelDogwood, "MX-Dogwood", 384, 640, 90, false},
    {ModelElm, "MX-Elm", 576, 320, 100, true},      {ModelFir, "MX-Fir", 576, 320, 100, true},
    {ModelGinkgo, "MX-Ginkgo", 832, 320, 80, true}, {ModelHazel, "MX-Hazel", 832, 320, 90, true},
    {ModelIvy, "MX-Ivy", 832, 320, 90, true},       {ModelNone, nullptr, 832, 320, 0, false},
    {ModelInitial, nullptr, 384, 640, 0, false},
};

}  // namespace

const ModelInfo& ModelInfoOf(int model) {
  if (model < ModelAlder || model > ModelInitial) return kModels[ModelNone];
  return kModels[model];
}
