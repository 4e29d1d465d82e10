-- ardour7-lua export.lua DIR NAME OUTDIR OUTNAME SAMPLES PRESET-UUID
-- Loads the session and exports its first SAMPLES samples through the master
-- bus with the given preset. Ardour 7.3 may crash while tearing down after an
-- export, so success is the marker line, and the script leaves with os.exit.
local dir, name, outdir, outname, samples, preset = arg[1], arg[2], arg[3], arg[4], tonumber(arg[5]), arg[6]

ARDOUR.config():set_hide_dummy_backend(false)
AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:set_sample_rate(48000)
AudioEngine:set_buffer_size(512)
if AudioEngine:start(false) ~= 0 then print("VANTOR-FAILED engine") os.exit(1) end
if load_session(dir, name) == nil or Session == nil then print("VANTOR-FAILED load") os.exit(1) end

local export = Session:simple_export()
export:set_name(outname)
export:set_folder(outdir)
export:set_range(0, samples)
if not export:set_preset(preset) then print("VANTOR-FAILED preset") os.exit(1) end
if not export:check_outputs() then print("VANTOR-FAILED outputs") os.exit(1) end
if not export:run_export() then print("VANTOR-FAILED export") os.exit(1) end
print("VANTOR-EXPORTED")
-- The marker must reach the file before the exit, which may crash: Ardour
-- tears down its tempo map while the engine thread may still run plug-ins.
io.stdout:flush()
AudioEngine:stop(false)
os.exit(0)
