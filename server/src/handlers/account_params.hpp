#pragma once
#include <string_view>

#include "domain/kdf_params.hpp"
#include "domain/records.hpp"
#include "handlers/outbox.hpp"
#include "store/store.hpp"
#include "wire/request.hpp"

namespace velto::relay {

// The answer to "GET_ACCOUNT_PARAMS", before anyone has signed in. A name without an account gets
// version-2 params of the same shape as a real account's, so the answer does not tell which names
// are taken; they are derived from the relay's secret, so the same name always gets the same ones.
Outbox account_params(Store& store, const GetAccountParams& request, const RelaySecret& secret);

// Salt: the first 16 bytes of BLAKE2b keyed with the secret over the exact name. Limits: the
// clients' defaults, which most real accounts have.
KdfParams decoy_params(const RelaySecret& secret, std::string_view username);

}  // namespace velto::relay
