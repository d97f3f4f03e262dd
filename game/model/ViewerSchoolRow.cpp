/*
 * Writes viewer records and school rows as JSON objects; a row carries the record's fields plus
 * its key and a list of points, which is an empty array when there are no positions.
 */
#include "game/model/ViewerSchoolRow.h"

namespace tavrik {

using engine::Json;

Json ViewerRecord::to_json() const {
  Json out = Json::object();
  out["name"] = name;
  out["species"] = species;
  out["alive"] = alive;
  out["school"] = school;
  out["generation"] = generation;
  return out;
}

Json ViewerSchoolRow::to_json() const {
  Json out = Json::object();
  out["key"] = key;
  out["name"] = name;
  out["species"] = species;
  out["alive"] = alive;
  out["school"] = school;
  out["generation"] = generation;
  Json list = Json::array();
  for (const engine::Vec2& p : positions) list.push_back(engine::point_json(p));
  out["positions"] = std::move(list);
  return out;
}

}  // namespace tavrik
