ALTER TABLE roasters ADD COLUMN switch_command_map TEXT;
ALTER TABLE roasters ADD COLUMN control_command_map TEXT;
