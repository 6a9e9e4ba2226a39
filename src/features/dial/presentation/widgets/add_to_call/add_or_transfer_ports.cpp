/*
 * Holds two program-wide port sets, created on first use with empty functions and shared by
 * reference.
 */
#include "features/dial/presentation/widgets/add_to_call/add_or_transfer_ports.h"

namespace dial {

AddOrTransferPorts& AddOrTransferPorts::program() {
  static AddOrTransferPorts ports;
  return ports;
}

ParticipantInfoPorts& ParticipantInfoPorts::program() {
  static ParticipantInfoPorts ports;
  return ports;
}

}  // namespace dial
