// An S7 client we did not write (snap7, through node-snap7) talking to the simulator: reads the
// readings block, writes the burner setpoint word and reads it back, then prints one JSON line.
// Usage: node sim_s7_peer.js <node_modules dir> <port>
const path = require('path');
const snap7 = require(path.join(process.argv[2], 'node-snap7'));
const port = Number(process.argv[3]);

const client = new snap7.S7Client();
client.SetParam(client.RemotePort, port);
const fail = (step, err) => {
    console.log(JSON.stringify({ ok: false, step, error: client.ErrorText(err) }));
    process.exit(1);
};
if (!client.ConnectTo('127.0.0.1', 0, 1)) fail('connect', client.LastError());
const readings = client.DBRead(2, 0, 80);
if (!readings) fail('read', client.LastError());
const word = Buffer.from([0x00, 0x37]);  // 55 %
if (!client.DBWrite(3, 0, 2, word)) fail('write', client.LastError());
const back = client.DBRead(3, 0, 2);
if (!back) fail('read back', client.LastError());
const missing = client.DBRead(9, 0, 2);
console.log(JSON.stringify({
    ok: true,
    pdu: client.PDULength(),
    bt: readings.readFloatBE(0),
    et: readings.readFloatBE(4),
    burner: back.readInt16BE(0),
    missingBlockFails: !missing,
}));
client.Disconnect();
