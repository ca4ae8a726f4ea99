import { describe, expect, test } from 'vitest';
import { type Role, serialiseRequest } from '../../../relay/protocol';
import { type RoleCopy, pickerColor, roleUpdateRequest, toggledHoist } from './roleCopy';

const base = { id: 7, name: ' Mods ', color: 'red', position: 3 };

const toggle = (copy: RoleCopy, times: number): RoleCopy =>
  times === 0 ? copy : toggle({ ...copy, hoist: toggledHoist(copy.hoist) }, times - 1);

describe('the update sent from the working copy', () => {
  test.each<[string, Partial<Role>, number, string]>([
    ['true untouched', { hoist: true }, 0, '"hoist":true,"position":3'],
    ['1 untouched', { hoist: 1 }, 0, '"hoist":1,"position":3'],
    ['0 untouched', { hoist: 0 }, 0, '"hoist":0,"position":3'],
    ['false toggled twice', { hoist: false }, 2, '"hoist":0,"position":3'],
    ['true toggled twice', { hoist: true }, 2, '"hoist":1,"position":3'],
    ['true toggled once', { hoist: true }, 1, '"hoist":0,"position":3'],
    ['absent untouched', {}, 0, '"position":3'],
    ['absent toggled once', {}, 1, '"hoist":1,"position":3'],
  ])('hoist %s', (_, hoist, toggles, tail) => {
    const wire = serialiseRequest(roleUpdateRequest('g1', toggle({ ...base, ...hoist }, toggles)));
    expect(wire).toBe(`{"type":"UPDATE_ROLE","guildId":"g1","roleId":7,"name":" Mods ","color":"red",${tail}}`);
  });

  test('a copy without a position sends none', () => {
    const copy: RoleCopy = { id: 'r', name: '', color: '#ABCDEF', hoist: 1 };
    expect(serialiseRequest(roleUpdateRequest('g1', copy))).toBe(
      '{"type":"UPDATE_ROLE","guildId":"g1","roleId":"r","name":"","color":"#ABCDEF","hoist":1}',
    );
  });
});

test.each([
  ['#AbCdEf', '#abcdef'],
  ['#00ff99', '#00ff99'],
  ['red', '#000000'],
  ['#abc', '#000000'],
  ['#abcdefa', '#000000'],
  [' #abcdef', '#000000'],
  ['#ggggggg', '#000000'],
  ['', '#000000'],
])('picker shows %j as %s', (text, shown) => {
  expect(pickerColor(text)).toBe(shown);
});
