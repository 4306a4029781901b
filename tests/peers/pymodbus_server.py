"""pymodbus as a Modbus TCP test peer.

Serves holding and input registers on 127.0.0.1 and a free port, prints "PORT <n>" once it
listens, and stops when its standard input closes. `--check` only imports what it needs. Register i holds REG_BASE + i (holding) and
INPUT_BASE + i (input); unit id 1.

Run it with Debian's /usr/bin/python3, which has python3-pymodbus.
"""

import asyncio
import sys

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
SIZE = 300


async def main():
    # pymodbus 3.0 addresses data blocks from 1: a block starting at 1 answers protocol address 0.
    store = ModbusSlaveContext(
        co=ModbusSequentialDataBlock(1, [False] * SIZE),
        di=ModbusSequentialDataBlock(1, [False] * SIZE),
        hr=ModbusSequentialDataBlock(1, [REG_BASE + i for i in range(SIZE)]),
        ir=ModbusSequentialDataBlock(1, [INPUT_BASE + i for i in range(SIZE)]),
    )
    context = ModbusServerContext(slaves={1: store}, single=False)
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
    if sys.argv[1:] == ["--check"]:
        # scripts/install-deps.sh asks this after installing: everything imported.
        print("pymodbus peer ready")
    else:
        asyncio.run(main())
