"""A roaster's day, journey by journey. They run in order in one home: the roaster added in the
first is the one roasted on in the next."""

import json
import os
import subprocess

import pyatspi

import a11y
from a11y import JourneyFailure, find, is_checked, press, set_text, text_of, type_text, wait_find, wait_for
from desktop import query
from trip import (ROAST_TIMEOUT, choose_in_combo, discard, event_button, expect, find_record_button,
                  record_button, record_roast, saved_batches, switch_roaster, wait_for_preheat)

# Simulated seconds per real second: a whole roast in under two minutes. Faster, the charge
# plunge is steeper than any real one and no longer reads as a charge.
SIMULATOR_SPEED = 6

ROASTER_NAME = "Journey roaster"
BEAN_ID = "journey-bean"
BEAN_NAME = "Journey Kochere"
PROFILE_NAME = "Journey ramp"
# Burner and airflow in percent against roast seconds; none of these is what the simulator
# preheats with (burner 70 %, airflow 40 %), so each write seen is the profile's.
PROFILE_SETPOINTS = {"burner_set": [{"time": 0, "value": 62}, {"time": 20, "value": 84}],
                     "air_set": [{"time": 0, "value": 46}]}

REPLAY_LOG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "analyze_logs", "roast_f.alog")


def seed(trip):
    """What the roaster brought along: a green coffee on the shelf and a profile to roast it with."""
    trip.sql("INSERT INTO beans (id, name, origin) VALUES (?, ?, ?)", (BEAN_ID, BEAN_NAME, "Ethiopia"))
    trip.sql("INSERT INTO roast_profiles (id, name, charge_temp, turning_point_temp, first_crack_temp,"
             " drop_temp, total_time, drying_phase_end, mailard_phase_end, development_time, setpoints_json)"
             " VALUES ('journey-profile', ?, 190, 95, 200, 210, 600, 200, 400, 120, ?)",
             (PROFILE_NAME, json.dumps(PROFILE_SETPOINTS)))


def add_roaster(trip):
    """First start offline, add the simulator from its built-in preset, switch it on: connected."""
    trip.start()
    trip.screenshot("first-start")
    trip.settings_section("Connections")
    press(wait_find(trip.root, "push button", "Add new"))
    form = trip.dialog("Add roaster")
    preset = wait_find(form, "combo box")
    # As a keyboard user picks it: open the list, type the preset's name, Enter.
    a11y.act(preset, "ShowMenu")
    wait_for(lambda: any(a11y.is_showing(popup) for popup in a11y.children(preset)), "the preset list to open")
    type_text("Quelvane Simulator (Modbus")
    a11y.key("Return")
    wait_for(lambda: preset.name == "Quelvane Simulator (Modbus TCP)", "the simulator preset to be chosen")
    name = wait_find(form, "text", "Name *")
    a11y.focus(name)
    wait_for(lambda: name.getState().contains(pyatspi.STATE_FOCUSED), "the name field to take the keyboard")
    type_text(ROASTER_NAME)
    wait_for(lambda: text_of(name) == ROASTER_NAME, "the typed name")
    set_text(wait_find(form, "text", "IP address or host name"), "127.0.0.1")
    set_text(wait_find(form, "text", "Port"), str(trip.simulator.port))
    trip.screenshot("roaster-form")
    press(wait_find(form, "push button", "Save"))
    a11y.wait_gone(trip.root, "dialog", "Add roaster")

    switch = wait_find(trip.root, "check box", f"Connect to {ROASTER_NAME}")
    press(switch)
    wait_find(trip.root, "label", "Connected")
    trip.screenshot("connected")

    rows = query(trip.desktop.database, "SELECT name, ip_address, default_port AS port, is_active FROM roasters")
    expect(len(rows) == 1, f"one roaster stored, found {rows}")
    roaster = rows[0]
    expect(roaster["name"] == ROASTER_NAME and roaster["is_active"] == 1,
           f"the roaster is stored active under its name: {roaster}")
    expect(int(roaster["port"]) == trip.simulator.port, f"the roaster's port is the simulator's: {roaster}")


def roast_and_save(trip):
    """Record the simulator's roast, save it with weights, bean and level, open it from the
    history, print its report."""
    save = record_roast(trip)
    set_text(a11y.wait_labelled(save, "text", "Start weight"), "5")
    set_text(a11y.wait_labelled(save, "text", "End weight"), "4.25")
    choose_in_combo(a11y.wait_labelled(save, "combo box", "Bean"), BEAN_NAME)
    choose_in_combo(a11y.wait_labelled(save, "combo box", "Roast level"), "Dark")
    trip.screenshot("save-dialog")
    press(wait_find(save, "push button", "Save"))
    a11y.wait_gone(trip.root, "dialog", "Save Roast Session")

    batches = query(trip.desktop.database,
                    "SELECT id, bean_name, charge_weight, drop_weight, roast_level, first_crack_time"
                    " FROM roast_sessions ORDER BY created_at DESC")
    expect(len(batches) == 1, f"one batch stored, found {len(batches)}")
    batch = batches[0]
    expect(batch["bean_name"] == BEAN_NAME and batch["roast_level"] == "dark",
           f"the batch keeps the bean and the level chosen: {batch}")
    expect(abs(batch["charge_weight"] - 5000) < 1 and abs(batch["drop_weight"] - 4250) < 1,
           f"the batch keeps the weights typed: {batch}")
    marked = {row["event_type"] for row in query(trip.desktop.database,
              "SELECT event_type FROM roast_events WHERE session_id = ?", (batch["id"],))}
    expect({"charge", "tp", "dry_end", "fc_start", "drop"} <= marked, f"the detected events are stored with the batch: {sorted(marked)}")

    # History: the batch tops the list; Enter on its row opens it; its report is written.
    trip.go("Batch History")
    table = wait_find(trip.root, "table", "Batches")
    wait_for(lambda: any(BEAN_NAME in (cell.name or "") for cell in a11y.row_cells(table, 0)),
             "the new batch at the top of the history")
    trip.screenshot("history")
    a11y.tab_to(wait_find(trip.root, "text", "Search"), table)
    # To the name column (past the tick column), then Enter opens the batch.
    for name in ("Down", "Right", "Return"):
        a11y.key(name)
    report = wait_find(trip.root, "push button", "Report…")
    trip.screenshot("batch-detail")
    press(report)
    chooser = trip.dialog("Save the roast report")
    path = os.path.join(trip.artifacts, "roast-report.pdf")
    set_text(a11y.wait_labelled(chooser, "text", "File name"), path)
    trip.screenshot("report-file")
    press(wait_find(chooser, "push button", "Save"))
    wait_for(lambda: os.path.exists(path) and os.path.getsize(path) > 0, "the report PDF to be written")
    text = subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True).stdout
    expect(BEAN_NAME in text, "the report names the batch's bean")


def expect_profile_writes(trip, since):
    """The profile plays through to the simulator: after `since`, its airflow and the last point
    of its burner ramp are among the writes logged (only the application writes; the simulator's
    own preheat settings are not writes)."""
    wanted = {PROFILE_SETPOINTS["air_set"][-1]["value"], PROFILE_SETPOINTS["burner_set"][-1]["value"]}

    def values():
        return {round(float(w.get("value", -1))) for w in trip.simulator.writes()[since:]}
    try:
        wait_for(lambda: wanted <= values(), "the profile's setpoints in the simulator's write log", ROAST_TIMEOUT)
    except JourneyFailure:
        raise JourneyFailure(f"the profile's setpoints {sorted(wanted)} did not all reach the simulator:"
                             f" {sorted(values())}") from None


def profile_writes(trip):
    """Load a profile and record: the profile's setpoints reach the roaster."""
    trip.go("Profiles")
    table = wait_find(trip.root, "table", "Profiles")
    wait_for(lambda: any(PROFILE_NAME == (cell.name or "") for cell in a11y.row_cells(table, 0)), "the profile listed")
    a11y.tab_to(wait_find(trip.root, "text", "Search profiles..."), table)
    # To the name column (past the selection and favourite columns), then Enter opens the profile.
    for name in ("Down", "Right", "Right", "Return"):
        a11y.key(name)
    already = len(trip.simulator.writes())
    press(wait_find(trip.root, "push button", "Load"))
    confirm = trip.dialog("Load Profile")
    trip.screenshot("load-profile")
    press(wait_find(confirm, "push button", "Confirm"))
    a11y.wait_gone(trip.root, "alert", "Load Profile")

    batches = saved_batches(trip)
    save = record_roast(trip, events=("CHARGE",))
    expect_profile_writes(trip, since=already)
    discard(trip, save, batches)


def replay_then_live(trip):
    """Replay a log and stop it with the record button; the next live roast still plays the profile."""
    trip.settings_section("Advanced")
    replay = wait_find(trip.root, "check box", "Log replay")
    if not is_checked(replay):
        a11y.toggle(replay)
    wait_for(lambda: is_checked(replay), "log replay to be on")
    switch_roaster(trip, ROASTER_NAME, on=False)

    trip.go("Roasting")
    press(wait_find(trip.root, "push button", "Select File"))
    chooser = trip.dialog("Replay Artisan Log")
    set_text(a11y.wait_labelled(chooser, "text", "File name"), REPLAY_LOG)
    press(wait_find(chooser, "push button", "Open"))
    batches = saved_batches(trip)
    stop = record_button(trip, "Stop")
    charge = event_button(trip, "CHARGE")
    wait_for(lambda: is_checked(charge), "the replayed roast to reach its charge")
    trip.screenshot("replaying")
    press(stop)
    wait_for(lambda: find(trip.root, "dialog", "Save Roast Session") or not find_record_button(trip, "Stop"),
             "the replay to stop")
    trip.screenshot("replay-stopped")
    save = find(trip.root, "dialog", "Save Roast Session")
    if save is not None:
        discard(trip, save, batches)

    switch_roaster(trip, ROASTER_NAME, on=True)
    already = len(trip.simulator.writes())
    batches = saved_batches(trip)
    save = record_roast(trip, events=("CHARGE",))
    expect_profile_writes(trip, since=already)
    discard(trip, save, batches)


def recover_after_kill(trip):
    """Kill the application mid-roast; at the next start the recording is offered and recovered."""
    before = query(trip.desktop.database, "SELECT COUNT(*) AS n FROM roast_sessions WHERE recovered = 0")[0]["n"]
    trip.go("Roasting")
    wait_for_preheat(trip)
    press(record_button(trip, "Standby"))
    press(record_button(trip, "Record"))
    charge = event_button(trip, "CHARGE")
    wait_for(lambda: is_checked(charge), "the charge to be detected", ROAST_TIMEOUT)
    # Killed once the journal holds the roast past its charge, as a power cut would find it.
    journal = wait_for(lambda: query(trip.desktop.database,
                                     "SELECT session_id, points, events_json FROM recording_journals"
                                     " WHERE events_json LIKE '%CHARGE%' AND points > 20"),
                       "the recording to be journalled past its charge", ROAST_TIMEOUT)[0]
    trip.screenshot("before-kill")
    trip.app.kill()

    trip.start()
    prompt = trip.dialog("Unfinished roasts")
    trip.screenshot("recovery-prompt")
    press(wait_find(prompt, "push button", "Recover"))
    recovered = wait_for(lambda: query(trip.desktop.database,
                                       "SELECT id, recovered, charge_temp FROM roast_sessions"
                                       " WHERE id = ? AND recovered = 1", (journal["session_id"],)),
                         "the recording to be recovered as a batch")[0]
    points = query(trip.desktop.database, "SELECT data_points_json FROM roast_sessions WHERE id = ?",
                   (recovered["id"],))[0]["data_points_json"]
    expect(points and len(json.loads(points)) >= journal["points"],
           "the recovered batch keeps every journalled point")
    a11y.wait_gone(trip.root, "dialog", "Unfinished roasts")
    trip.go("Batch History")
    table = wait_find(trip.root, "table", "Batches")
    wait_for(lambda: a11y.table_rows(table) == before + 1, "the recovered batch in the history")
    trip.screenshot("recovered-in-history")


def screens_named(trip):
    """Every screen, read as a screen reader reads it: each control has a name."""
    problems = []
    for screen in ("Roasting", "Batch History", "Profiles", "Beans", "Settings"):
        trip.go(screen)
        label = screen.lower().replace(" ", "-")
        trip.screenshot(f"screen-{label}")
        problems += trip.dump_tree(f"screen-{label}")
    expect(not problems, "controls without a name:\n  " + "\n  ".join(problems))


ALL = [add_roaster, roast_and_save, profile_writes, replay_then_live, recover_after_kill, screens_named]
