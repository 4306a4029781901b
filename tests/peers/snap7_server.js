// The snap7 S7 server as a test peer: serves the data blocks named on the command line on
// 127.0.0.1 and a free port, prints "PORT <n>" once it listens, and stops when its standard input
// closes or it is told to terminate.
//
//   node snap7_server.js <db>=<hex bytes> ...     e.g. 2=00ff4148...   (at least one block)
//   node snap7_server.js --check                  only loads the addon
'use strict';

const net = require('net');
const path = require('path');

let snap7;
try {
    snap7 = require(path.join(__dirname, 'node_modules', 'node-snap7'));
} catch (error) {
    // The fixture reads the first line of standard output: say there what is missing.
    const reason = String(error.message).split('\n')[0];
    process.stdout.write(`MISSING node-snap7 addon under ${__dirname}/node_modules for ${process.execPath} ` +
        `(scripts/install-deps.sh builds it with npm; ${reason})\n`);
    process.exit(3);
}
if (process.argv[2] === '--check') {
    // scripts/install-deps.sh asks this after installing: the addon loads.
    process.stdout.write('snap7 peer ready\n');
    process.exit(0);
}

const server = new snap7.S7Server();
const blocks = process.argv.slice(2).map((arg) => {
    const match = /^(\d+)=([0-9a-fA-F]*)$/.exec(arg);
    if (!match || match[2].length % 2 !== 0) {
        process.stderr.write(`bad data block argument: ${arg}\n`);
        process.exit(2);
    }
    return { db: Number(match[1]), data: Buffer.from(match[2], 'hex') };
});
for (const block of blocks) {
    if (!server.RegisterArea(server.srvAreaDB, block.db, block.data)) {
        process.stderr.write(`cannot register DB${block.db}\n`);
        process.exit(2);
    }
}

// snap7 cannot listen on port 0, so ask the system for a free port first and try again if another
// process takes it before snap7 binds it.
function freePort() {
    return new Promise((resolve, reject) => {
        const probe = net.createServer();
        probe.once('error', reject);
        probe.listen(0, '127.0.0.1', () => {
            const { port } = probe.address();
            probe.close(() => resolve(port));
        });
    });
}

function stop() {
    server.Stop();
    process.exit(0);
}

async function main() {
    for (let attempt = 0; attempt < 20; ++attempt) {
        const port = await freePort();
        server.SetParam(server.LocalPort, port);
        if (server.StartTo('127.0.0.1') !== false) {
            process.stdout.write(`PORT ${port}\n`);
            process.stdin.on('end', stop);
            process.stdin.on('close', stop);
            process.stdin.resume();
            process.on('SIGTERM', stop);
            return;
        }
    }
    process.stderr.write('snap7 server could not listen\n');
    process.exit(1);
}

main();
