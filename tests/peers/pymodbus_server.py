"""pymodbus as a Modbus TCP test peer.

Serves holding and input registers on 127.0.0.1 and a free port, prints "PORT <n>" once it
listens, and stops when its standard input closes. `--check` only imports what it needs. On unit 1
register i holds REG_BASE + i (holding) and INPUT_BASE + i (input); unit 2 holds the same plus
UNIT2_OFFSET, so a value tells which unit it came from.

`--late-unit U --late-by S [--late-reads N]` answers the first N (default 1) holding register
reads of unit U S seconds late. The wait holds up the whole server, so the requests sent meanwhile
are answered after it, in order, as a device behind a serial gateway answers.

Run it with Debian's /usr/bin/python3, which has python3-pymodbus.
"""

import argparse
import asyncio
import sys
import time

# The Debian package of each module the server needs. pymodbus's server module imports
# serial_asyncio (and so serial), which its package only recommends.
DEBIAN_PACKAGES = {
    "pymodbus": "python3-pymodbus",
    "serial_asyncio": "python3-serial-asyncio",
    "serial": "python3-serial",
}

try:
    from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
    from pymodbus.server.async_io import ModbusTcpServer
except ModuleNotFoundError as missing:
    root = (missing.name or "?").split(".")[0]
    package = DEBIAN_PACKAGES.get(root, "the package that provides it")
    # The fixture reads the first line of standard output: say there what is missing.
    print(f"MISSING Python module '{missing.name}' for {sys.executable} "
          f"(Debian package {package}; scripts/install-deps.sh installs it)", flush=True)
    sys.exit(3)

REG_BASE = 100
INPUT_BASE = 5000
UNIT2_OFFSET = 20000
SIZE = 300


class LateDataBlock(ModbusSequentialDataBlock):
    """A data block whose first `late_reads` reads take `late_by` seconds."""

    def __init__(self, address, values, late_by, late_reads):
        super().__init__(address, values)
        self.late_by = late_by
        self.late_reads = late_reads

    def getValues(self, address, count=1):
        if self.late_reads > 0:
            self.late_reads -= 1
            # Blocking on purpose: nothing else is answered meanwhile.
            time.sleep(self.late_by)
        return super().getValues(address, count)


def unit_store(offset, late_by=0.0, late_reads=0):
    # pymodbus 3.0 addresses data blocks from 1: a block starting at 1 answers protocol address 0.
    holding = [REG_BASE + offset + i for i in range(SIZE)]
    return ModbusSlaveContext(
        co=ModbusSequentialDataBlock(1, [False] * SIZE),
        di=ModbusSequentialDataBlock(1, [False] * SIZE),
        hr=LateDataBlock(1, holding, late_by, late_reads) if late_reads else ModbusSequentialDataBlock(1, holding),
        ir=ModbusSequentialDataBlock(1, [INPUT_BASE + offset + i for i in range(SIZE)]),
    )


async def main(args):
    late = {args.late_unit: (args.late_by, args.late_reads)} if args.late_unit is not None else {}
    slaves = {unit: unit_store(offset, *late.get(unit, ())) for unit, offset in ((1, 0), (2, UNIT2_OFFSET))}
    context = ModbusServerContext(slaves=slaves, single=False)
    server = ModbusTcpServer(context, address=("127.0.0.1", 0), loop=asyncio.get_running_loop())
    serving = asyncio.ensure_future(server.serve_forever())
    await server.serving
    port = server.server.sockets[0].getsockname()[1]
    print(f"PORT {port}", flush=True)

    # Standard input closing is the fixture's stop signal.
    await asyncio.get_running_loop().run_in_executor(None, sys.stdin.read)
    await server.server_close()
    serving.cancel()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--late-unit", type=int)
    parser.add_argument("--late-by", type=float, default=0.0)
    parser.add_argument("--late-reads", type=int, default=1)
    arguments = parser.parse_args()
    if arguments.check:
        # scripts/install-deps.sh asks this after installing: everything imported.
        print("pymodbus peer ready")
    else:
        asyncio.run(main(arguments))
